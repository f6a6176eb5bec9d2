// One run of a served page as a user makes it, for scripts/try-release:
//   node try.mjs URL BUILD SCREENSHOT EXPECTED_ROWS PROFILE_FOLDER
// Loads URL in headless Chromium, checks that the page runs BUILD (async:
// not cross-origin isolated; worker: isolated), waits for the prompt, types
// 1998 and Enter, and checks that rows 1.. of the screen are EXPECTED_ROWS'
// lines (trailing blanks aside); prints what it saw, saves a screenshot,
// and exits 1 when anything differs or fails.
import fs from 'node:fs';

import { launch } from './chromium.mjs';

const [url, build, screenshot, expectedFile, profile] = process.argv.slice(2);
if (!profile || !['async', 'worker'].includes(build)) {
  console.error('usage: node try.mjs URL async|worker SCREENSHOT EXPECTED_ROWS PROFILE_FOLDER');
  process.exit(2);
}
const expected = fs.readFileSync(expectedFile, 'utf8').replace(/\n$/, '').split('\n').map((row) => row.trimEnd());
const prompt = "Entrez l'année désirée ?";
const timeout = 30000;  // a first load compiles the wasm: generous

async function screen(page) {
  return page.evaluate(() => {
    const buffer = window.term.buffer.active;
    const out = [];
    for (let row = 0; row < window.term.rows; row++) {
      const line = buffer.getLine(buffer.viewportY + row);
      out.push(line ? line.translateToString(true).trimEnd() : '');
    }
    return out;
  });
}

function print(rows) {
  let last = rows.length;
  while (last > 0 && rows[last - 1] === '') last--;
  rows.slice(0, last).forEach((row, i) => console.log(`  ${String(i + 1).padStart(2)}|${row}`));
}

fs.rmSync(profile, { recursive: true, force: true });
const browser = await launch(profile);
let failed = false;
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 700 });
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => { if (message.type() === 'error') problems.push(`console: ${message.text()}`); });
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));

  await page.goto(url, { waitUntil: 'load', timeout });
  await page.waitForFunction((prompt) => window.term && window.quadrix && window.quadrix.state === 'running' &&
    [...Array(window.term.rows).keys()].some((row) => {
      const line = window.term.buffer.active.getLine(row);
      return line && line.translateToString(true).trimEnd() === prompt;
    }), { timeout, polling: 50 }, prompt);
  const where = await page.evaluate(() => ({ variant: window.quadrix.variant, isolated: window.crossOriginIsolated }));
  console.log(`the page runs its ${where.variant} build; cross-origin isolated: ${where.isolated}`);
  console.log('the screen at the prompt:');
  print(await screen(page));

  console.log('typed: 1998 and Enter');
  await page.keyboard.type('1998');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.quadrix.state === 'ended', { timeout, polling: 50 });
  const shown = await screen(page);
  console.log(`the run ended (status ${await page.evaluate(() => window.quadrix.status)}); the screen:`);
  print(shown);
  await page.screenshot({ path: screenshot });

  const got = shown.slice(0, expected.length);
  if (JSON.stringify(got) === JSON.stringify(expected)) {
    console.log(`ok: rows 1..${expected.length} are the report of the redirected run`);
  } else {
    failed = true;
    console.log(`FAILED: rows 1..${expected.length} are not the report of the redirected run; expected:`);
    print(expected);
  }
  if (where.variant !== build || where.isolated !== (build === 'worker')) {
    failed = true;
    console.log(`FAILED: the page should run its ${build} build, ${build === 'worker' ? '' : 'not '}isolated`);
  }
  for (const problem of problems) console.log(problem);
  if (problems.length > 0) failed = true;
} catch (error) {
  failed = true;
  console.log(`FAILED: ${error.message}`);
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
