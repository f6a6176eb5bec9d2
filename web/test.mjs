// The page as a user sees it, in headless Chromium, for both builds:
//   node test.mjs PAGE_FOLDER SCREENSHOT_FOLDER README
// The Web Worker build is served with cross-origin isolation, the ASYNCIFY
// build without it (under /plain/), as a plain static host would serve it.
// Each check starts from a fresh page; screenshots go to SCREENSHOT_FOLDER.
// Prints one line per check and "N passed, N failed"; exits 1 on a failure.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch } from './chromium.mjs';

const [pageFolder, shotFolder, readme] = process.argv.slice(2);
if (!readme) {
  console.error('usage: node test.mjs PAGE_FOLDER SCREENSHOT_FOLDER README');
  process.exit(2);
}
fs.mkdirSync(shotFolder, { recursive: true });

const banner = ['', 'Ce programme détermine les dates des équinoxes et des soltices', "Réalisé par l'équipe quadrix", ''];
const prompt = "Entrez l'année désirée ?";  // trailing blank trimmed
// The report of 1998, rows 1 to 19, as README's "What you see" shows it.
const report1998 = (() => {
  const text = fs.readFileSync(readme, 'utf8');
  const start = text.indexOf('```\n', text.indexOf('After `1998` and Enter the screen reads')) + 4;
  return text.slice(start, text.indexOf('```', start)).replace(/\n$/, '').split('\n').map((row) => row.trimEnd());
})();
if (report1998.length !== 19) throw new Error(`README's report has ${report1998.length} rows, not 19`);

const timeout = 15000;  // generous: a slow machine is no failure
const here = path.dirname(fileURLToPath(import.meta.url));

function startServer() {
  const server = spawn(process.execPath, [path.join(here, 'serve.mjs'), pageFolder, '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.once('exit', (code) => reject(new Error(`the server ended with ${code}`)));
    server.stdout.once('data', (data) => resolve({ server, url: data.toString().trim().split('\n')[0] }));
  });
}

// The rows of the terminal, 1-based, without trailing blanks.
async function rows(page, first, count) {
  return page.evaluate((first, count) => {
    const buffer = window.term.buffer.active;
    const out = [];
    for (let row = first; row < first + count; row++) {
      const line = buffer.getLine(buffer.viewportY + row - 1);
      out.push(line ? line.translateToString(true).trimEnd() : '');
    }
    return out;
  }, first, count);
}

async function cursor(page) {
  return page.evaluate(() => ({ row: window.term.buffer.active.cursorY + 1, column: window.term.buffer.active.cursorX + 1 }));
}

async function screenDump(page) {
  const [count, base, viewport] = await page.evaluate(() => {
    const buffer = window.term.buffer.active;
    return [window.term.rows, buffer.baseY, buffer.viewportY];
  });
  const shown = (await rows(page, 1, count)).map((row, i) => `${i + 1}: ${row}`).join('\n');
  return `(the screen's first line ${base}, the view's ${viewport})\n${shown}`;
}

// Waits until the rows from FIRST on read EXPECTED; throws with the screen.
async function expectRows(page, first, expected, what) {
  const deadline = Date.now() + timeout;
  let shown;
  for (;;) {
    shown = await rows(page, first, expected.length);
    if (JSON.stringify(shown) === JSON.stringify(expected)) return;
    if (Date.now() > deadline) break;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error(`${what}: rows ${first}..${first + expected.length - 1} are\n${JSON.stringify(shown)}\n` +
    `not\n${JSON.stringify(expected)}\nscreen:\n${await screenDump(page)}`);
}

async function waitFor(page, condition, what, ...args) {
  try {
    await page.waitForFunction(condition, { timeout, polling: 20 }, ...args);
  } catch {
    throw new Error(`${what}: not so within ${timeout} ms; screen:\n${await screenDump(page)}`);
  }
}

function expectEqual(actual, expected, what) {
  if (JSON.stringify(actual) !== JSON.stringify(expected)) {
    throw new Error(`${what}: ${JSON.stringify(actual)}, not ${JSON.stringify(expected)}`);
  }
}

const firstScreen = [...banner, prompt];

async function atPrompt(page) {
  await expectRows(page, 1, firstScreen, 'the first screen');
  await waitFor(page, () => window.term.buffer.active.cursorX === 25, 'the cursor after the prompt');
}

const checks = [
  ['the first screen, the cursor after the prompt', async (page, variant) => {
    await atPrompt(page);
    expectEqual(await cursor(page), { row: 5, column: 26 }, 'the cursor');
    expectEqual(await page.evaluate(() => window.quadrix.variant), variant, 'the build the page picked');
    expectEqual(await page.evaluate(() => [window.term.cols, window.term.rows]), [80, 25], 'the size');
  }],

  ['a refused year, its message and the prompt again', async (page) => {
    await atPrompt(page);
    await page.keyboard.type('500');
    await page.keyboard.press('Enter');
    await expectRows(page, 5, [prompt + ' 500', 'ENTREZ UNE ANNÉE ENTRE 1000 ET 3000', prompt], 'after 500');
    expectEqual(await cursor(page), { row: 7, column: 26 }, 'the cursor');
  }],

  ['an edited entry, then the 1998 report row for row; a key starts a new run', async (page, variant) => {
    await atPrompt(page);
    await page.keyboard.type('1888');
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowLeft');
    await page.keyboard.type('99');  // overwrites the two 8s after the 1
    await expectRows(page, 5, [prompt + ' 1998'], 'Left and overwrite');
    expectEqual(await cursor(page), { row: 5, column: 29 }, 'the cursor after the overwrite');
    await page.keyboard.press('Home');
    await page.keyboard.press('Insert');
    await page.keyboard.type('2');
    await expectRows(page, 5, [prompt + ' 21998'], 'Home, Insert and 2');
    await page.keyboard.press('Backspace');
    await expectRows(page, 5, [prompt + ' 1998'], 'Backspace');
    expectEqual(await cursor(page), { row: 5, column: 26 }, 'the cursor after Backspace');
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.quadrix.state === 'ended', 'the end of the run');
    await expectRows(page, 1, report1998, 'the report');
    expectEqual(await cursor(page), { row: 20, column: 1 }, 'the cursor at the end');
    expectEqual(await page.evaluate(() => window.quadrix.status), 0, 'the exit status');
    await page.screenshot({ path: path.join(shotFolder, `${variant}-1998.png`) });
    // The report stays until a key.
    await new Promise((resolve) => setTimeout(resolve, 300));
    await expectRows(page, 1, report1998, 'the report, a moment later');
    await page.keyboard.type('x');
    await waitFor(page, () => window.quadrix.runs === 2 && window.quadrix.state === 'running', 'a new run');
    await atPrompt(page);
    await expectRows(page, 6, ['', ''], 'the rows after the prompt of the new run');
  }],

  ['Ctrl-C breaks, a key ends the run; the button starts a new one', async (page) => {
    await atPrompt(page);
    await page.keyboard.type('19');
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    await expectRows(page, 5, [prompt + ' 19*Break*', 'Hit any key to return to system'], 'the break');
    expectEqual(await page.evaluate(() => window.quadrix.state), 'running', 'waiting for the key');
    // Keys typed before the wait for it are discarded, and the wait begins
    // after a short pause: a key again, until one ends the run.
    const deadline = Date.now() + timeout;
    while (await page.evaluate(() => window.quadrix.state) !== 'ended' && Date.now() < deadline) {
      await page.keyboard.type('x');
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
    await waitFor(page, () => window.quadrix.state === 'ended', 'the end after a key');
    expectEqual(await page.evaluate(() => window.quadrix.status), 0, 'the exit status');
    expectEqual(await cursor(page), { row: 7, column: 1 }, 'the cursor at the end');
    await page.click('#again');
    await waitFor(page, () => window.quadrix.runs === 2, 'a new run from the button');
    await atPrompt(page);
  }],

  ['a resize repaints the screen, at each size', async (page, variant) => {
    // The fitted terminal takes the window's size; what xterm.js shows is
    // wiped first, so that only the program's repaint can bring it back.
    await page.goto(page.url().replace(/#.*$/, '') + '#fit');
    await page.reload();
    await atPrompt(page);
    await page.keyboard.type('7');
    await expectRows(page, 5, [prompt + ' 7'], 'the 7 typed');
    const before = await page.evaluate(() => [window.term.cols, window.term.rows]);
    await page.evaluate(() => window.term.write('\x1b[2J'));
    await page.setViewport({ width: 480, height: 240 });
    await waitFor(page, (columns) => window.term.cols < columns, 'a smaller terminal', before[0]);
    // The banner is wider than the small terminal: only its first columns show.
    const columns = await page.evaluate(() => window.term.cols);
    await expectRows(page, 1, [...banner, prompt + ' 7'].map((row) => row.slice(0, columns).trimEnd()),
      "the cursor's part after shrinking");
    await page.screenshot({ path: path.join(shotFolder, `${variant}-small.png`) });
    await page.evaluate(() => window.term.write('\x1b[2J'));
    await page.setViewport({ width: 1000, height: 640 });
    await waitFor(page, (columns) => window.term.cols === columns, 'the terminal back to its size', before[0]);
    await expectRows(page, 1, [...banner, prompt + ' 7'], 'the whole screen again');
    await page.keyboard.type('0');
    await expectRows(page, 5, [prompt + ' 70'], 'typing after the resizes');
  }],

  ['the 80 x 25 page keeps its cells when the window changes', async (page) => {
    await atPrompt(page);
    const font = await page.evaluate(() => window.term.options.fontSize);
    await page.setViewport({ width: 640, height: 400 });
    await waitFor(page, (font) => window.term.options.fontSize < font, 'a smaller font', font);
    expectEqual(await page.evaluate(() => [window.term.cols, window.term.rows]), [80, 25], 'the size');
    await expectRows(page, 1, firstScreen, 'the first screen, smaller');
  }],

  ['the environment from the query: NO87 set, the same report', async (page) => {
    await page.goto(page.url().replace(/[?#].*$/, '') + '?NO87=ON');
    await atPrompt(page);
    await page.keyboard.type('1998');
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.quadrix.state === 'ended', 'the end of the run');
    await expectRows(page, 1, report1998, 'the report');
  }],
];

async function main() {
  const { server, url } = await startServer();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrix-chromium-'));
  let browser;
  let passed = 0, failed = 0;
  try {
    browser = await launch(profile);
    for (const [variant, address] of [['worker', url], ['async', url + 'plain/']]) {
      for (const [name, check] of checks) {
        const page = await browser.newPage();
        const errors = [];
        page.on('pageerror', (error) => errors.push(error.message));
        try {
          await page.setViewport({ width: 1000, height: 640 });
          await page.goto(address, { waitUntil: 'load' });
          await check(page, variant);
          if (errors.length > 0) throw new Error(`errors in the page: ${errors.join('; ')}`);
          console.log(`PASS ${variant}: ${name}`);
          passed++;
        } catch (error) {
          console.log(`FAIL ${variant}: ${name}\n  ${String(error.message).replace(/\n/g, '\n  ')}`);
          await page.screenshot({ path: path.join(shotFolder, `${variant}-failed-${passed + failed}.png`) })
            .catch(() => {});
          failed++;
        } finally {
          await page.close().catch(() => {});
        }
      }
    }
  } finally {
    if (browser) await browser.close().catch(() => {});
    server.kill();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0 ? 0 : 1;
}

main().then((status) => process.exit(status), (error) => {
  console.error(error);
  process.exit(1);
});
