// About: the version and its updates, and the maker's pages.
import { Button } from '../../components/Button';
import { toastError } from '../../components/toast';
import { commandClient } from '../../ipc/commands';
import { openUrl } from '../../ipc/shell';
import { useLanguage, useT } from '../../texts';
import { Group, Page, Row } from '../../components/settings/layout';
import { DISCUSSIONS_URL, hostName, releaseNotesUrl, WEBSITE_URL } from '../../models/settings/links';
import { UPDATE_KEYWORDS, UpdateRowSlot } from './UpdateRowSlot';

export function AboutSection() {
  const t = useT();
  const language = useLanguage((s) => s.language);
  const open = (url: string) => openUrl(url).catch(toastError);
  const button = (label: string, onClick: () => void) => (
    <Button size="sm" onClick={onClick}>
      {label}
    </Button>
  );
  return (
    <Page id="about" title={t('settings.section.updates')}>
      <Group title={t('settings.updates')} keywords={UPDATE_KEYWORDS}>
        <UpdateRowSlot />
      </Group>
      <Group title={t('settings.about.more')} keywords="website github feedback changelog 官网 反馈 更新说明">
        <Row label={t('whatsNew.title')} hint={t('settings.about.whatsNewDetail')}>
          {button(t('settings.about.show'), () => void commandClient.showInMain('whatsNew').catch(toastError))}
        </Row>
        <Row label={t('settings.about.changelog')} hint={t('settings.about.changelogDetail')}>
          {button(t('settings.about.open'), () => void open(releaseNotesUrl(language)))}
        </Row>
        <Row label={t('settings.about.website')} hint={hostName(WEBSITE_URL)}>
          {button(t('settings.about.open'), () => void open(WEBSITE_URL))}
        </Row>
        <Row label={t('settings.about.feedback')} hint={t('settings.about.feedbackDetail')}>
          {button(t('settings.about.open'), () => void open(DISCUSSIONS_URL))}
        </Row>
      </Group>
    </Page>
  );
}
