// Figures of the page: the size of each file, raw and gzipped; the time from
// the start of navigation to the prompt in headless Chromium, the median of
// 10 first loads, each in a fresh browser context; the bytes a first load
// moves, as scripts/web serve sends them (gzipped), until the prompt shows
// and the service worker has kept the page for offline use; and the memory of
// 100 runs in one page: the resident size summed over Chromium's processes
// (/proc) after 10 runs and after 110, and how long a run takes to start;
// then, in another browser, the same after a full garbage collection of the
// page's heaps: what the page keeps. The runs are measured with WebGL and
// in a browser without it.
// It measures; it does not pass or fail.
//   node bench/web_bench.mjs PAGE_FOLDER
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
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
const mb = (bytes) => (bytes / 1048576).toFixed(1) + ' MB';
console.log('file                    raw        gzipped (-9)');
for (const name of fs.readdirSync(folder).sort()) {
  const bytes = fs.readFileSync(path.join(folder, name));
  console.log(`${name.padEnd(20)} ${kb(bytes.length)}   ${kb(zlib.gzipSync(bytes, { level: 9 }).length)}`);
}

// The server logs each answer: the bytes it sent since the last look.
const server = spawn(process.execPath, [path.join(web, 'serve.mjs'), folder, '0'],
  { stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, QUADRIX_SERVE_LOG: '1' } });
const lines = readline.createInterface({ input: server.stdout });
let sent = 0, answers = 0;
const url = await new Promise((resolve) => {
  lines.once('line', (line) => {
    lines.on('line', (answer) => { sent += Number(answer.split(' ')[1]); answers++; });
    resolve(line.trim());
  });
});
const moved = async () => {
  await new Promise((resolve) => setTimeout(resolve, 200));  // the last lines
  const figure = { bytes: sent, answers };
  sent = 0;
  answers = 0;
  return figure;
};

const atPrompt = () => {
  const buffer = window.term && window.term.buffer.active;
  const row = buffer && buffer.getLine(buffer.viewportY + 4);
  return window.quadrix.state === 'running' && row &&
    row.translateToString(true).startsWith("Entrez l'année désirée ?") && buffer.cursorX === 25 && performance.now();
};

// Resident bytes of the browser and all its processes.
function residentSize(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  let total = 0;
  const walk = (id) => {
    try {
      const status = fs.readFileSync(`/proc/${id}/status`, 'utf8');
      const rss = /VmRSS:\s+(\d+) kB/.exec(status);
      if (rss) total += Number(rss[1]) * 1024;
    } catch {
      return;
    }
    for (const child of children.get(id) || []) walk(child);
  };
  walk(pid);
  return total;
}

const builds = [['worker', url], ['async', url + 'plain/']];
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrix-bench-'));
let browser = await launch(profile);
try {
  for (const [variant, address] of builds) {
    const times = [];
    for (let i = 0; i < 10; i++) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport({ width: 1000, height: 640 });
      await moved();
      await page.goto(address, { waitUntil: 'domcontentloaded' });
      const handle = await page.waitForFunction(atPrompt, { polling: 'raf', timeout: 30000 });
      times.push(await handle.jsonValue());
      if (i === 0) {
        // The service worker keeps the rest of the page's files meanwhile.
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
        const first = await moved();
        console.log(`first load, ${variant}: ${kb(first.bytes)} in ${first.answers} answers, ` +
          'the prompt and the offline copy');
      }
      await context.close();
    }
    times.sort((a, b) => a - b);
    const median = (times[4] + times[5]) / 2;
    console.log(`load to prompt, ${variant}: median ${(median / 1000).toFixed(3)} s ` +
      `(min ${(times[0] / 1000).toFixed(3)}, max ${(times[9] / 1000).toFixed(3)}, 10 loads)`);
  }

  // 110 runs in a browser of its own, so that only this page's runs count:
  // the resident size after 10 runs and after 110. With collect, a full
  // garbage collection of the page's heaps (JavaScript and Blink's, through
  // the DevTools protocol) comes before each measure: what the page keeps,
  // apart from what the browser has yet to collect.
  const hundredRuns = async (address, collect, webgl) => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
    browser = await launch(profile, { webgl });
    const page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 640 });
    await page.goto(address);
    await page.waitForFunction(atPrompt, { polling: 20, timeout: 30000 });
    const session = collect ? await page.createCDPSession() : null;
    const starts = [], sizes = [];
    for (let run = 1; run <= 110; run++) {
      await page.evaluate(() => window.term.input('1998\r'));
      await page.waitForFunction(() => window.quadrix.state === 'ended', { polling: 20, timeout: 30000 });
      // Space only starts the new run: any other key would be its first key.
      const begun = await page.evaluate(() => { window.term.input(' '); return performance.now(); });
      const shown = await (await page.waitForFunction(atPrompt, { polling: 'raf', timeout: 30000 })).jsonValue();
      starts.push(shown - begun);
      if (run === 10 || run === 110) {
        if (session) {
          await session.send('HeapProfiler.collectGarbage');
        }
        await new Promise((resolve) => setTimeout(resolve, 2000));
        sizes.push(residentSize(browser.process().pid));
      }
    }
    return { starts, sizes };
  };

  // With WebGL, as most browsers have it, and without, where xterm.js's DOM
  // renderer draws.
  for (const [variant, address] of builds) {
    for (const webgl of [true, false]) {
      const what = `${variant}, ${webgl ? 'WebGL' : 'DOM renderer'}`;
      const { starts, sizes: [after10, after110] } = await hundredRuns(address, false, webgl);
      console.log(`memory, ${what}: ${mb(after10)} after 10 runs, ${mb(after110)} after 110 ` +
        `(${mb(after110 - after10)} more, ${((after110 - after10) / 100 / 1024).toFixed(1)} KB a run)`);
      starts.sort((a, b) => a - b);
      console.log(`run start to prompt, ${what}: median ${starts[55].toFixed(0)} ms, ` +
        `max ${starts[109].toFixed(0)} ms (110 runs)`);
      const { sizes: [kept10, kept110] } = await hundredRuns(address, true, webgl);
      console.log(`memory kept, ${what}: ${mb(kept10)} after 10 runs, ${mb(kept110)} after 110, each after a full ` +
        `garbage collection (${mb(kept110 - kept10)} more)`);
    }
  }
} finally {
  await browser.close();
  server.kill();
  fs.rmSync(profile, { recursive: true, force: true });
}
