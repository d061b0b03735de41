import { IconFolderOpen, IconPlus } from '@tabler/icons-react';
import { DragRegion } from '../../components/DragRegion';
import { Button } from '../../components/Button';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';

// Shown while no vault is open. The whole screen moves the window.
export function Welcome() {
  const t = useT();
  const vault = useVaultStore.getState;
  return (
    <DragRegion className="dot-grid relative flex h-full flex-col items-center justify-center overflow-hidden p-10 text-center">
      <div className="pointer-events-none absolute inset-0 bg-[radial-gradient(ellipse_at_center,transparent_0%,var(--bg)_72%)]" />
      <div className="welcome-in relative flex flex-col items-center">
        <h1 className="text-[64px] leading-none font-[650] tracking-[-0.035em] text-ink">Vaskel</h1>
        <p className="mt-5 text-[16px] text-muted" data-testid="welcome-tagline">
          {t('welcome.tagline')}
        </p>
        <div className="mt-10 flex gap-3">
          <Button
            variant="primary"
            size="lg"
            className="min-w-[190px]"
            onClick={() => void vault().createVault()}
            data-testid="create-vault"
          >
            <IconPlus size={17} stroke={2} />
            {t('welcome.create')}
          </Button>
          <Button
            variant="outline"
            size="lg"
            className="min-w-[190px]"
            onClick={() => void vault().chooseVault()}
            data-testid="open-vault"
          >
            <IconFolderOpen size={17} stroke={1.8} />
            {t('welcome.open')}
          </Button>
        </div>
        <p className="mt-6 text-[12.5px] text-faint">{t('welcome.detail')}</p>
      </div>
    </DragRegion>
  );
}
