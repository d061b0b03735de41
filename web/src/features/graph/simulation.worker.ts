// The full view's layout, off the page's thread.
import { LayoutLoop, type ToLayout } from './simulation';

const loop = new LayoutLoop((m) => self.postMessage(m, { transfer: [m.xy.buffer] }), 12);
self.onmessage = (ev: MessageEvent<ToLayout>) => loop.handle(ev.data);
