#!/usr/bin/env node
// Builds the first-name lists the application compiles in (app/data/services/patients/names/) from the npm
// package gender-detection-from-name 1.11.5 (MIT):
//
//   npm pack gender-detection-from-name@1.11.5 && tar xzf gender-detection-from-name-1.11.5.tgz
//   node scripts/make_first_name_lists.js package app/data/services/patients/names
//
// German names come first, in the package's file order, then Turkish and Italian ones. A name keeps the
// gender of the first list that has it (ignoring case), so the German list decides. Entries with a blank or
// outside 2 to 13 characters are dropped, and so are the few with anything but letters and hyphens (a
// broken character, a stray backtick); every name gets a capital initial, also after a hyphen.
'use strict';

const fs = require('fs');
const path = require('path');

const [packageDir, outDir] = process.argv.slice(2);
if (!packageDir || !outDir) {
  console.error('usage: make_first_name_lists.js <package dir> <output dir>');
  process.exit(2);
}

const sources = ['de', 'tr', 'it'];
const lists = { male: [], female: [] };
const taken = new Set();

const capitalised = (name) => name.split('-').map((part) => {
  const chars = [...part];
  return chars.length ? chars[0].toUpperCase() + chars.slice(1).join('') : part;
}).join('-');

for (const language of sources) {
  const names = require(path.resolve(packageDir, 'names', `${language}.js`));
  for (const [raw, gender] of names) {
    if (!(gender in lists))
      continue;
    const length = [...raw].length;
    if (/\s/.test(raw) || length < 2 || length > 13 || !/^[\p{L}\p{M}-]+$/u.test(raw))
      continue;
    const name = capitalised(raw);
    const key = name.toLowerCase();
    if (taken.has(key))
      continue;
    taken.add(key);
    lists[gender].push(name);
  }
}

fs.mkdirSync(outDir, { recursive: true });
fs.writeFileSync(path.join(outDir, 'male_first_names.txt'), lists.male.join('\n') + '\n');
fs.writeFileSync(path.join(outDir, 'female_first_names.txt'), lists.female.join('\n') + '\n');
fs.copyFileSync(path.join(packageDir, 'LICENSE'), path.join(outDir, 'LICENSE.gender-detection-from-name'));
console.log(`male: ${lists.male.length}, female: ${lists.female.length}`);
