// Serves the built page on 127.0.0.1: node serve.mjs FOLDER [PORT]
// With the headers of cross-origin isolation, which the Web Worker build
// needs (SharedArrayBuffer); under /plain/ the same files without them, as
// a plain static host serves them, where the page runs its ASYNCIFY build.
// Each answer may be kept, but is checked again (its ETag) before use; the
// page's service worker keeps its own copy for offline use. Text and wasm go
// gzipped to a client that takes it. Port 0 takes a free one. The first
// line printed is the page's address; with QUADRIX_SERVE_LOG=1 in the
// environment each answer follows as a line "STATUS BYTES PATH".
import crypto from 'node:crypto';
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import zlib from 'node:zlib';

const [folder, portText = '8080'] = process.argv.slice(2);
if (!folder) {
  console.error('usage: node serve.mjs FOLDER [PORT]');
  process.exit(2);
}
const root = path.resolve(folder);
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};
const log = process.env.QUADRIX_SERVE_LOG === '1'
  ? (response, bytes) => console.log(`${response.statusCode} ${bytes} ${response.req.url}`) : () => {};
const compressible = new Set(['.html', '.js', '.mjs', '.css', '.wasm', '.webmanifest']);

// A file's bytes, ETag and gzipped bytes, kept while its size and time stay.
const files = new Map();
async function load(file) {
  const stat = await fs.stat(file);
  if (!stat.isFile()) throw new Error('not a file');
  const known = files.get(file);
  if (known && known.size === stat.size && known.mtime === stat.mtimeMs) return known;
  const body = await fs.readFile(file);
  const entry = { size: stat.size, mtime: stat.mtimeMs, body, gzipped: null,
    etag: '"' + crypto.createHash('sha256').update(body).digest('base64url').slice(0, 22) + '"' };
  if (compressible.has(path.extname(file))) entry.gzipped = zlib.gzipSync(body, { level: 9 });
  files.set(file, entry);
  return entry;
}

const server = http.createServer(async (request, response) => {
  let name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  const plain = name === '/plain' || name.startsWith('/plain/');
  if (plain) name = name.slice('/plain'.length) || '/';
  if (name.endsWith('/')) name += 'index.html';
  const file = path.join(root, path.normalize(name));
  const headers = { 'Cache-Control': 'no-cache' };
  if (!plain) {
    headers['Cross-Origin-Opener-Policy'] = 'same-origin';
    headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    headers['Cross-Origin-Resource-Policy'] = 'same-origin';
  }
  if (!file.startsWith(root + path.sep) || (request.method !== 'GET' && request.method !== 'HEAD')) {
    response.writeHead(404, headers).end();
    return;
  }
  let entry;
  try {
    entry = await load(file);
  } catch {
    response.writeHead(404, headers).end();
    return;
  }
  headers['Content-Type'] = types[path.extname(file)] || 'application/octet-stream';
  let body = entry.body, etag = entry.etag;
  if (entry.gzipped) {
    headers.Vary = 'Accept-Encoding';
    if (/\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
      headers['Content-Encoding'] = 'gzip';
      body = entry.gzipped;
      etag = etag.slice(0, -1) + '-gz"';  // another body, another tag
    }
  }
  headers.ETag = etag;
  const wanted = request.headers['if-none-match'];
  if (wanted && wanted.split(/\s*,\s*/).includes(etag)) {
    response.writeHead(304, headers).end();
    log(response, 0);
    return;
  }
  headers['Content-Length'] = body.length;
  response.writeHead(200, headers).end(request.method === 'HEAD' ? undefined : body);
  log(response, request.method === 'HEAD' ? 0 : body.length);
});

server.listen(Number(portText), '127.0.0.1', () => {
  console.log(`http://127.0.0.1:${server.address().port}/`);
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => server.close(() => process.exit(0)));
