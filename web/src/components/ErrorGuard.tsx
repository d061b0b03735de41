import { Component, type ErrorInfo, type ReactNode } from 'react';
import { t } from '../texts';

interface State {
  error: unknown;
}

// A rendering error anywhere below replaces the interface with a way back.
export class ErrorGuard extends Component<{ children: ReactNode }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error };
  }

  componentDidCatch(error: unknown, _info: ErrorInfo) {
    console.error('Vaskel crashed:', error);
  }

  render() {
    if (this.state.error === null) return this.props.children;
    const message = this.state.error instanceof Error ? this.state.error.message : String(this.state.error);
    return (
      <div role="alert" className="flex h-screen flex-col items-center justify-center gap-3 p-8 text-center">
        <h1 className="text-lg font-semibold">{t('error.title')}</h1>
        <p className="max-w-md text-sm opacity-70">{t('error.detail')}</p>
        <p className="max-w-md truncate font-mono text-xs opacity-60" title={message}>
          {message}
        </p>
        <button
          type="button"
          className="rounded-md border border-current/20 px-3 py-1 text-sm"
          onClick={() => window.location.reload()}
        >
          {t('error.reload')}
        </button>
      </div>
    );
  }
}
