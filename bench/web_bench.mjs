// Figures of the page: the size of each build's files, raw and gzipped, and
// the time from the start of navigation to the prompt in headless Chromium,
// the median of 10 loads each in a fresh browser context (no cache: the
// server says no-store). It measures; it does not pass or fail.
//   node bench/web_bench.mjs PAGE_FOLDER
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.join(here, '..', 'web');
const { launch } = await import(path.join(web, 'chromium.mjs'));

const folder = process.argv[2];
if (!folder) {
  console.error('usage: node bench/web_bench.mjs PAGE_FOLDER');
  process.exit(2);
}

const kb = (bytes) => (bytes / 1024).toFixed(1).padStart(7) + ' KB';
console.log('file                    raw        gzipped (-9)');
for (const name of ['quadrix-worker.wasm', 'quadrix-worker.js', 'worker.js', 'quadrix-async.wasm', 'quadrix-async.js',
  'quadrix.js', 'index.html', 'xterm.js', 'addon-fit.js', 'xterm.css']) {
  const bytes = fs.readFileSync(path.join(folder, name));
  console.log(`${name.padEnd(20)} ${kb(bytes.length)}   ${kb(zlib.gzipSync(bytes, { level: 9 }).length)}`);
}

const server = spawn(process.execPath, [path.join(web, 'serve.mjs'), folder, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((resolve) => server.stdout.once('data', (data) => resolve(data.toString().trim())));
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrix-bench-'));
const browser = await launch(profile);
try {
  for (const [variant, address] of [['worker', url], ['async', url + 'plain/']]) {
    const times = [];
    for (let i = 0; i < 10; i++) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport({ width: 1000, height: 640 });
      await page.goto(address, { waitUntil: 'domcontentloaded' });
      // The prompt on row 5 and the cursor after it: the program waits for the year.
      const handle = await page.waitForFunction(() => {
        const buffer = window.term && window.term.buffer.active;
        const row = buffer && buffer.getLine(4);
        return row && row.translateToString(true).startsWith("Entrez l'année désirée ?") && buffer.cursorX === 25 &&
          performance.now();
      }, { polling: 'raf', timeout: 30000 });
      times.push(await handle.jsonValue());
      await context.close();
    }
    times.sort((a, b) => a - b);
    const median = (times[4] + times[5]) / 2;
    console.log(`load to prompt, ${variant}: median ${(median / 1000).toFixed(3)} s ` +
      `(min ${(times[0] / 1000).toFixed(3)}, max ${(times[9] / 1000).toFixed(3)}, 10 loads)`);
  }
} finally {
  await browser.close();
  server.kill();
  fs.rmSync(profile, { recursive: true, force: true });
}
