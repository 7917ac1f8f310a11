// Plays the speaker's samples as the program sends them: 48 kHz samples, each with its index
// from the program's start, so that a gap the program left (a silence it did not send) stays
// as long as it was, and samples sent again from an index on replace those sent before. The
// page keeps the queue short, so what the program sounds is heard within a few hundredths of a
// second.
class SpeakerPlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];   // { start, samples (Int16Array) }, in order, none overlapping
    this.position = 0; // the index of the next sample played
    this.port.onmessage = (event) => this.take(event.data);
  }

  end() {
    const last = this.queue[this.queue.length - 1];
    return last ? last.start + last.samples.length : this.position;
  }

  // `cushion`: silence in front of a sound that starts on an empty queue; `most`: how far the
  // queue may run ahead of what is played (further, and the page's clock has fallen behind the
  // sound's: the oldest samples give way).
  take({ start, samples, cushion, most }) {
    const queue = this.queue;
    if (this.end() <= this.position) {
      queue.length = 0;
      if (cushion) this.position = start - cushion;
    }
    while (queue.length && queue[queue.length - 1].start >= start) queue.pop();
    const last = queue[queue.length - 1];
    if (last && last.start + last.samples.length > start)
      last.samples = last.samples.subarray(0, start - last.start);
    // What has been played already is not played again.
    const played = this.position - start;
    if (played >= samples.length) return;
    queue.push(played > 0 ? { start: this.position, samples: samples.subarray(played) }
                          : { start, samples });
    const end = this.end();
    if (end - this.position > most) this.position = end - most;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const queue = this.queue;
    let i = 0;
    while (i < out.length) {
      while (queue.length && queue[0].start + queue[0].samples.length <= this.position) queue.shift();
      if (!queue.length) break;
      const chunk = queue[0];
      if (chunk.start > this.position) {
        const n = Math.min(out.length - i, chunk.start - this.position);
        out.fill(0, i, i + n);
        i += n;
        this.position += n;
        continue;
      }
      const from = this.position - chunk.start;
      const n = Math.min(out.length - i, chunk.samples.length - from);
      const samples = chunk.samples;
      for (let k = 0; k < n; ++k) out[i + k] = samples[from + k] / 32768;
      i += n;
      this.position += n;
    }
    out.fill(0, i);
    this.position += out.length - i;
    return true;
  }
}

registerProcessor('speaker-player', SpeakerPlayer);
