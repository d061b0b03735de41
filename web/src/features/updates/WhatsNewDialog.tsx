// The release notes of one or more versions, newest first.
import { IconExternalLink } from '@tabler/icons-react';
import { Fragment } from 'react';
import { Button } from '../../components/Button';
import { Modal } from '../../components/Modal';
import { toastError } from '../../components/toast';
import { openUrl } from '../../ipc/shell';
import { withPlatformKeys } from '../../texts/keys';
import { useLanguage, useT, type Language } from '../../texts';
import { splitChangeLine } from './changeLine';
import { hostName, releaseNotesUrl, WEBSITE_URL } from '../../models/settings/links';
import type { ReleaseRecord } from '../../models/updates/releases';
import { rangeOf } from './whatsNew';

function open(url: string) {
  openUrl(url).catch(toastError);
}

// The release day as a local date, in the interface language.
export function releaseDay(dateTime: string, language: Language): string {
  const [y, m, d] = dateTime.split('-').map(Number);
  return new Date(y, (m || 1) - 1, d || 1).toLocaleDateString(language, { dateStyle: 'long' });
}

function ChangeLine({ line }: { line: string }) {
  return (
    <>
      {splitChangeLine(line).map((part, i) =>
        part.kind === 'code' ? (
          <code key={i} className="rounded-[4px] bg-hover px-1 py-[1px] font-mono text-[12px] text-ink">
            {part.text}
          </code>
        ) : part.kind === 'link' ? (
          <button
            key={i}
            type="button"
            className="text-accent underline decoration-accent/40 underline-offset-2 hover:decoration-accent"
            onClick={() => open(part.url)}
          >
            {part.text}
          </button>
        ) : (
          <Fragment key={i}>{withPlatformKeys(part.text)}</Fragment>
        ),
      )}
    </>
  );
}

export function WhatsNewDialog({ entries, onClose }: { entries: ReleaseRecord[]; onClose(): void }) {
  const t = useT();
  const language = useLanguage((s) => s.language);
  const range = rangeOf(entries);
  return (
    <Modal label={t('whatsNew.title')} onClose={onClose} width={560} top={0.1}>
      <div className="flex h-12 shrink-0 items-center justify-between gap-3 border-b border-line px-5">
        <h2 className="text-[14px] font-semibold">{t('whatsNew.title')}</h2>
        {range && (
          <span className="font-mono text-[12px] text-muted" data-testid="whats-new-range">
            {'single' in range ? range.single : t('whatsNew.range', { from: range.from, to: range.to })}
          </span>
        )}
      </div>
      {/* Focusable, and first: the dialog opens at the top of the notes (not
          at a link further down), and the keys scroll them. */}
      <div
        className="overflow-y-auto px-5 outline-none"
        style={{ maxHeight: '58vh' }}
        tabIndex={0}
        role="region"
        aria-label={t('whatsNew.title')}
      >
        {entries.map((r, i) => {
          const texts = language === 'zh-CN' && r.zh ? r.zh : r;
          return (
            <section key={r.version} className={`py-4 ${i > 0 ? 'border-t border-line' : ''}`} data-version={r.version}>
              <div className="flex items-baseline gap-2.5">
                <h3 className="font-mono text-[13px] font-semibold text-ink">{r.version}</h3>
                <span className="text-[12px] text-muted">{releaseDay(r.dateTime, language)}</span>
              </div>
              <p className="mt-1.5 text-[13px] leading-5 text-ink">{texts.summary}</p>
              <ul className="mt-2 list-disc space-y-1 pl-5 text-[12.5px] leading-5 text-muted marker:text-faint">
                {texts.changes.map((line, j) => (
                  <li key={j}>
                    <ChangeLine line={line} />
                  </li>
                ))}
              </ul>
            </section>
          );
        })}
      </div>
      <div className="flex h-14 shrink-0 items-center justify-between gap-3 border-t border-line px-5">
        <button
          type="button"
          className="flex items-center gap-1 text-[12.5px] text-muted underline-offset-2 hover:text-ink hover:underline"
          onClick={() => open(releaseNotesUrl(language))}
          title={t('whatsNew.all')}
        >
          {hostName(WEBSITE_URL)}
          <IconExternalLink size={12} stroke={1.8} aria-hidden />
        </button>
        <Button variant="primary" onClick={onClose}>
          {t('whatsNew.done')}
        </Button>
      </div>
    </Modal>
  );
}
