// Text inputs never autocorrect, autocomplete, capitalise or spell-check.
export function installInputHygiene(): void {
  document.addEventListener(
    'focusin',
    (ev) => {
      const el = ev.target;
      if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) {
        el.setAttribute('autocorrect', 'off');
        el.setAttribute('autocomplete', 'off');
        el.setAttribute('autocapitalize', 'off');
        el.spellcheck = false;
      }
    },
    true,
  );
}
