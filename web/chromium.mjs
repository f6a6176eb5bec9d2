// Debian's Chromium, headless, for the page's tests and benchmark: no
// network of its own, a fresh profile; as root it runs without its sandbox,
// which needs an unprivileged user. WebGL is SwiftShader's, drawn by the CPU
// (the machine has no GPU); { webgl: false } gives a browser without WebGL.
import puppeteer from 'puppeteer-core';

export function launch(profile, { webgl = true } = {}) {
  const args = ['--headless', webgl ? '--enable-unsafe-swiftshader' : '--disable-3d-apis', '--disable-quic',
    '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args, headless: true });
}
