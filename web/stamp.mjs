// Writes the page's service worker into its folder: node stamp.mjs FOLDER
// sw.js is service-worker.js with the folder's files and a hash of their
// names and content, so that any change to them makes a new cache.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const folder = process.argv[2];
if (!folder) {
  console.error('usage: node stamp.mjs FOLDER');
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const files = fs.readdirSync(folder).filter((name) => name !== 'sw.js' && fs.statSync(path.join(folder, name)).isFile())
  .sort();
const hash = crypto.createHash('sha256');
for (const name of files) hash.update(name + '\0').update(fs.readFileSync(path.join(folder, name)));
const build = hash.digest('hex').slice(0, 16);
const template = fs.readFileSync(path.join(here, 'service-worker.js'), 'utf8');
fs.writeFileSync(path.join(folder, 'sw.js'),
  template.replace("'@BUILD@'", JSON.stringify(build)).replace("'@FILES@'", JSON.stringify(files)));
console.log(build);
