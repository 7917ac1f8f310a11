// The sound worklet's queue (src/host/web/page/audio_worklet.js) run in node, without a
// browser: samples placed by their indices, a gap kept as silence, samples sent again from an
// index on replacing those before, nothing played twice, the cushion in front of a sound that
// starts on an empty queue, and the bound on how far the queue runs ahead.
//   node worklet_test.js WORKLET_JS
'use strict';
const fs = require('fs');
const vm = require('vm');

const source = fs.readFileSync(process.argv[2] || `${__dirname}/../../src/host/web/page/audio_worklet.js`, 'utf8');

function newPlayer() {
  let made = null;
  const context = {
    AudioWorkletProcessor: class { constructor() { this.port = { onmessage: null }; } },
    registerProcessor: (name, cls) => { made = cls; },
  };
  vm.runInNewContext(source, context);
  const player = new made();
  return {
    send: (start, values, cushion = 0, most = Infinity) =>
      player.port.onmessage({ data: { start, samples: Int16Array.from(values), cushion, most } }),
    // The next `n` samples played, as the 16-bit values they came from.
    play: (n) => {
      const out = new Float32Array(n);
      player.process([], [[out]]);
      return Array.from(out, (v) => Math.round(v * 32768));
    },
  };
}

const range = (from, n) => Array.from({ length: n }, (_, i) => from + i);
const cases = [
  ['a sound on an empty queue waits for its cushion', (p) => {
    p.send(1000, [1, 2, 3], 2);
    return [p.play(6), [0, 0, 1, 2, 3, 0]];
  }],
  ['a gap the host did not send stays silent, as long as it was', (p) => {
    p.send(10, [1, 2], 1);
    p.send(15, [7, 8]);
    return [p.play(9), [0, 1, 2, 0, 0, 0, 7, 8, 0]];
  }],
  ['samples sent again from an index replace the rest of the queue from there', (p) => {
    p.send(0, range(1, 8), 1);
    p.send(4, [50, 51]);
    return [p.play(10), [0, 1, 2, 3, 4, 50, 51, 0, 0, 0]];
  }],
  ['a replacement over several chunks drops the later ones whole', (p) => {
    p.send(0, [1, 2], 1);
    p.send(2, [3, 4]);
    p.send(4, [5, 6]);
    p.send(1, [90]);
    return [p.play(5), [0, 1, 90, 0, 0]];
  }],
  ['what has been played is not played again', (p) => {
    p.send(0, range(1, 6), 1);
    const first = p.play(4); // the cushion, then 1, 2, 3
    p.send(1, [20, 21, 22, 23, 24]); // from index 1 on, of which 1 and 2 were heard
    return [[...first, ...p.play(4)], [0, 1, 2, 3, 22, 23, 24, 0]];
  }],
  ['the cushion counts only where the queue is empty', (p) => {
    p.send(0, [1, 2, 3], 1);
    p.play(2);
    p.send(3, [4, 5], 1);
    return [p.play(4), [2, 3, 4, 5]];
  }],
  ['a queue further ahead than allowed skips its oldest samples', (p) => {
    p.send(0, range(1, 10), 0, 4);
    return [p.play(5), [7, 8, 9, 10, 0]];
  }],
  ['silence keeps the clock going: a later chunk after a dry queue keeps its place', (p) => {
    p.send(0, [1], 1);
    p.play(4); // 0, 1, then dry at indices 1 and 2
    p.send(5, [9]);
    return [p.play(4), [0, 0, 9, 0]];
  }],
];

let failed = 0;
for (const [name, run] of cases) {
  const [got, want] = run(newPlayer());
  if (JSON.stringify(got) === JSON.stringify(want)) {
    console.log(`ok: ${name}`);
  } else {
    ++failed;
    console.log(`FAIL: ${name}: played ${JSON.stringify(got)}, expected ${JSON.stringify(want)}`);
  }
}
process.exit(failed ? 1 : 0);
