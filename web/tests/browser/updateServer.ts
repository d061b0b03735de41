// A loopback update server for the browser tests, with the key pair its
// updates are signed with (minisign's format, made with node's Ed25519 and
// BLAKE2b), the update archives (ustar) and downloads that wait at a gate,
// so that a test sees a download while it runs.
import { createHash, generateKeyPairSync, randomBytes, sign, type KeyObject } from 'node:crypto';
import { createServer, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export class Signer {
  private readonly keyId = randomBytes(8);
  private readonly secret: KeyObject;
  private readonly pub: Buffer;

  constructor() {
    const { publicKey, privateKey } = generateKeyPairSync('ed25519');
    this.secret = privateKey;
    this.pub = Buffer.from(publicKey.export({ format: 'jwk' }).x as string, 'base64url');
  }

  // As the build carries it: the Base64 of the public key file.
  publicKeySetting(): string {
    const line = Buffer.concat([Buffer.from('Ed'), this.keyId, this.pub]).toString('base64');
    return Buffer.from(`untrusted comment: minisign public key\n${line}\n`).toString('base64');
  }

  // As a manifest carries it: the Base64 of the prehashed .minisig file.
  manifestSignature(bytes: Buffer): string {
    const digest = createHash('blake2b512').update(bytes).digest();
    const sig = sign(null, digest, this.secret);
    const trusted = 'timestamp:1766000000\tfile:vaskel.tar';
    const global = sign(null, Buffer.concat([sig, Buffer.from(trusted)]), this.secret);
    const line = Buffer.concat([Buffer.from('ED'), this.keyId, sig]).toString('base64');
    const file = `untrusted comment: signature from minisign secret key\n${line}\ntrusted comment: ${trusted}\n${global.toString('base64')}\n`;
    return Buffer.from(file).toString('base64');
  }
}

function header(name: string, size: number, mode: number): Buffer {
  const h = Buffer.alloc(512);
  h.write(name, 0);
  h.write(mode.toString(8).padStart(7, '0'), 100);
  h.write('0000000', 108);
  h.write('0000000', 116);
  h.write(size.toString(8).padStart(11, '0'), 124);
  h.write('00000000000', 136);
  h.write('0', 156);
  h.write('ustar\u000000', 257);
  h.fill(' ', 148, 156);
  let sum = 0;
  for (const b of h) sum += b;
  h.write(`${sum.toString(8).padStart(6, '0')}\u0000 `, 148);
  return h;
}

// A ustar archive of regular files.
export function tar(files: Record<string, string | Buffer>): Buffer {
  const parts: Buffer[] = [];
  for (const [name, content] of Object.entries(files)) {
    const bytes = Buffer.from(content);
    parts.push(header(name, bytes.length, 0o755), bytes, Buffer.alloc((512 - (bytes.length % 512)) % 512));
  }
  parts.push(Buffer.alloc(1024));
  return Buffer.concat(parts);
}

export interface Download {
  bytes: Buffer;
  // Whether the server declares the length.
  withLength: boolean;
}

// Serves the manifest at the updater's path and each download by name; a
// download sends its first half, then waits for `release(name)`.
export class UpdateServer {
  private server: Server | null = null;
  manifest: unknown = null;
  status = 200;
  downloads = new Map<string, Download>();
  queries: string[] = [];
  private points = new Map<string, { promise: Promise<void>; open(): void }>();

  // A moment of a download, made by whichever side asks first.
  private point(key: string) {
    let p = this.points.get(key);
    if (!p) {
      let open!: () => void;
      const promise = new Promise<void>((ok) => (open = ok));
      p = { promise, open };
      this.points.set(key, p);
    }
    return p;
  }

  get url(): string {
    return `http://127.0.0.1:${(this.server!.address() as AddressInfo).port}`;
  }

  async start(): Promise<void> {
    this.server = createServer((req, res) => void this.answer(req.url ?? '/', res));
    await new Promise<void>((ok) => this.server!.listen(0, '127.0.0.1', ok));
  }

  stop(): Promise<void> {
    for (const p of this.points.values()) p.open();
    this.server?.closeAllConnections();
    return new Promise((ok) => (this.server ? this.server.close(() => ok()) : ok()));
  }

  offer(version: string, name: string, signature: string): void {
    this.manifest = {
      version,
      pub_date: '2026-12-20T09:00:00Z',
      notes: 'Faster search.',
      platforms: { 'linux-x86_64': { url: `${this.url}/download/${name}`, signature } },
    };
  }

  // Lets the download of `name` send its second half (once).
  release(name: string): void {
    this.point(`release:${name}`).open();
  }

  // Until the download of `name` has sent its first half.
  reached(name: string): Promise<void> {
    return this.point(`half:${name}`).promise;
  }

  private async answer(path: string, res: ServerResponse) {
    if (path.startsWith('/products/vaskel-tolvo/channels/stable/latest.json')) {
      this.queries.push(path.slice(path.indexOf('?') + 1));
      res.writeHead(this.status, { 'Content-Type': 'application/json' });
      res.end(this.status === 200 ? JSON.stringify(this.manifest) : '');
      return;
    }
    const name = decodeURIComponent(path.replace(/^\/download\//, ''));
    const d = this.downloads.get(name);
    if (!path.startsWith('/download/') || !d) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, d.withLength ? { 'Content-Length': String(d.bytes.length) } : {});
    const half = Math.floor(d.bytes.length / 2);
    res.write(d.bytes.subarray(0, half), () => this.point(`half:${name}`).open());
    await this.point(`release:${name}`).promise;
    res.end(d.bytes.subarray(half));
  }
}
