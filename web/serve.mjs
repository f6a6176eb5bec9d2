// Serves the built page on 127.0.0.1: node serve.mjs FOLDER [PORT]
// With the headers of cross-origin isolation, which the Web Worker build
// needs (SharedArrayBuffer); under /plain/ the same files without them, as
// a plain static host serves them, where the page runs its ASYNCIFY build.
// Port 0 takes a free one. The first line printed is the page's address.
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';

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
};

const server = http.createServer(async (request, response) => {
  let name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  const plain = name === '/plain' || name.startsWith('/plain/');
  if (plain) name = name.slice('/plain'.length) || '/';
  if (name.endsWith('/')) name += 'index.html';
  const file = path.join(root, path.normalize(name));
  const headers = { 'Cache-Control': 'no-store' };
  if (!plain) {
    headers['Cross-Origin-Opener-Policy'] = 'same-origin';
    headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    headers['Cross-Origin-Resource-Policy'] = 'same-origin';
  }
  if (!file.startsWith(root + path.sep) || (request.method !== 'GET' && request.method !== 'HEAD')) {
    response.writeHead(404, headers).end();
    return;
  }
  try {
    const body = await fs.readFile(file);
    headers['Content-Type'] = types[path.extname(file)] || 'application/octet-stream';
    response.writeHead(200, headers).end(request.method === 'HEAD' ? undefined : body);
  } catch {
    response.writeHead(404, headers).end();
  }
});

server.listen(Number(portText), '127.0.0.1', () => {
  console.log(`http://127.0.0.1:${server.address().port}/`);
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => server.close(() => process.exit(0)));
