// The hidden window that renders notes for export; it shows nothing of its own.
export function PrintWindow() {
  return <div data-window="print" className="print-view" />;
}
