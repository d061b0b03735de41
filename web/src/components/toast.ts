// Notifications. A failed user action shows its error's message; the rest
// say what happened in the interface's words.
import { toast, type ExternalToast } from 'sonner';
import { toCommandError } from '../ipc/errors';
import { t } from '../texts';

// The system's refusal of a name longer than a file name may be.
const NAME_TOO_LONG = /\(os error 36\)$/;

export function toastError(e: unknown, options?: ExternalToast): void {
  const error = toCommandError(e);
  toast.error(
    error.kind === 'io' && NAME_TOO_LONG.test(error.message) ? t('error.nameTooLong') : error.message,
    options,
  );
}

export function notify(text: string, options?: ExternalToast): void {
  toast(text, options);
}

export function warn(text: string, options?: ExternalToast): void {
  toast.warning(text, options);
}

export function notifyError(text: string, options?: ExternalToast): void {
  toast.error(text, options);
}

export function notifySuccess(text: string, options?: ExternalToast): void {
  toast.success(text, options);
}
