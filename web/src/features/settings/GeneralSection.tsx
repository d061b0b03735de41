// General: the interface language and anonymous usage statistics.
import { IconWorld } from '@tabler/icons-react';
import { commandClient } from '../../ipc/commands';
import { useLanguage, useT, type Language } from '../../texts';
import { setLanguage } from '../../texts/language';
import { Group, Page, Row } from '../../components/settings/layout';
import { Segmented } from './Segmented';
import { ToggleRow } from './ToggleRow';

export function GeneralSection() {
  const t = useT();
  const language = useLanguage((s) => s.language);
  const globe = <IconWorld size={14} stroke={1.7} />;
  return (
    <Page id="general" title={t('settings.section.general')}>
      <Group title={t('settings.language')} keywords="language 语言">
        <Row label={t('settings.language.app')}>
          <Segmented<Language>
            label={t('settings.language.aria')}
            value={language}
            onChange={setLanguage}
            options={[
              { value: 'en', label: t('settings.language.en'), icon: globe },
              { value: 'zh-CN', label: t('settings.language.zhCN'), icon: globe },
            ]}
          />
        </Row>
      </Group>
      <Group title={t('settings.privacy')} keywords="privacy telemetry statistics 隐私 统计 遥测">
        <ToggleRow
          label={t('settings.usageStats')}
          hint={t('settings.usageStatsDetail')}
          read={commandClient.getUsageStats}
          write={commandClient.setUsageStats}
          fallback
        />
      </Group>
    </Page>
  );
}
