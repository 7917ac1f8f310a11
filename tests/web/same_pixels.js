// node same_pixels.js A.png B.png: status 0 when both pictures have the same pixels, 1 (with
// the first difference) when not, 2 when one cannot be read.
'use strict';
const fs = require('fs');
const { decodePng, firstDifference } = require('./png.js');

let pictures;
try {
  pictures = process.argv.slice(2, 4).map((f) => decodePng(fs.readFileSync(f)));
} catch (e) {
  console.log(`cannot read the pictures: ${e.message}`);
  process.exit(2);
}
const difference = firstDifference(pictures[0], pictures[1]);
if (difference) {
  console.log(difference);
  process.exit(1);
}
