// Export: the paper and margins of PDF exports. Not broadcast: an export
// reads them from the back end each time.
import { useEffect, useState } from 'react';
import { toastError } from '../../components/toast';
import { commandClient } from '../../ipc/commands';
import { useT } from '../../texts';
import { Group, Page, Row } from '../../components/settings/layout';
import { Segmented } from './Segmented';

type Paper = 'system' | 'a4' | 'letter' | 'a5';
type Margins = 'narrow' | 'normal' | 'wide';
export interface PdfSettings {
  paper: Paper;
  margins: Margins;
}

const PAPERS: readonly Paper[] = ['system', 'a4', 'letter', 'a5'];
const MARGINS: readonly Margins[] = ['narrow', 'normal', 'wide'];

export function asPdfSettings(v: unknown): PdfSettings {
  const o = v && typeof v === 'object' ? (v as Record<string, unknown>) : {};
  return {
    paper: PAPERS.includes(o.paper as Paper) ? (o.paper as Paper) : 'system',
    margins: MARGINS.includes(o.margins as Margins) ? (o.margins as Margins) : 'normal',
  };
}

function PdfGroup() {
  const t = useT();
  const [pdf, setPdf] = useState<PdfSettings | null>(null);

  useEffect(() => {
    let live = true;
    commandClient.getPdfSettings().then(
      (v) => live && setPdf(asPdfSettings(v)),
      () => live && setPdf(asPdfSettings(null)),
    );
    return () => {
      live = false;
    };
  }, []);

  const change = (patch: Partial<PdfSettings>) => {
    if (!pdf) return;
    const before = pdf;
    const next = { ...pdf, ...patch };
    setPdf(next);
    commandClient.setPdfSettings({ ...next }).catch((e) => {
      setPdf(before);
      toastError(e);
    });
  };

  return (
    <Group title={t('settings.pdf')} keywords="pdf export paper margin a4 letter 导出 纸张 页边距">
      {pdf && (
        <>
          <Row label={t('settings.pdf.paper')} hint={t('settings.pdf.paperDetail')}>
            <Segmented<Paper>
              label={t('settings.pdf.paper')}
              value={pdf.paper}
              onChange={(paper) => change({ paper })}
              options={[
                { value: 'system', label: t('settings.pdf.paper.system') },
                { value: 'a4', label: t('settings.pdf.paper.a4') },
                { value: 'letter', label: t('settings.pdf.paper.letter') },
                { value: 'a5', label: t('settings.pdf.paper.a5') },
              ]}
            />
          </Row>
          <Row label={t('settings.pdf.margins')} hint={t('settings.pdf.marginsDetail')}>
            <Segmented<Margins>
              label={t('settings.pdf.margins')}
              value={pdf.margins}
              onChange={(margins) => change({ margins })}
              options={[
                { value: 'narrow', label: t('settings.pdf.margins.narrow') },
                { value: 'normal', label: t('settings.pdf.margins.normal') },
                { value: 'wide', label: t('settings.pdf.margins.wide') },
              ]}
            />
          </Row>
        </>
      )}
    </Group>
  );
}

export function ExportSection() {
  const t = useT();
  return (
    <Page id="export" title={t('settings.section.export')}>
      <PdfGroup />
    </Page>
  );
}
