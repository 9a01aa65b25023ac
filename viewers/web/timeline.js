// The timeline under the stage: where the show is on the bus clock, its
// chapters (two pictures, eight folds, the frame and the prompt), and
// seeking by dragging or clicking on it, in whole ticks of 1/60 s.
import { TICK_MS } from './run.js';

const FOLDS = 8;

export class Timeline {
  // pictureMs, foldMs: how long a picture and a fold take on the bus clock;
  // onSeek(ms) is called with the tick the person asked for.
  constructor(input, chapterRow, pictureMs, foldMs, onSeek) {
    this.input = input;
    this.chapterRow = chapterRow;
    // labels: the chapter's name, then shorter ones for a narrower room.
    // Chapters of a kind take labels of the same length.
    this.chapters = [{ name: 'first picture', kind: 'picture', labels: ['pic 1', '1st', 'p1'], start: 0 },
      { name: 'second picture', kind: 'picture', labels: ['pic 2', '2nd', 'p2'], start: pictureMs }];
    for (let fold = 1; fold <= FOLDS; fold++)
      this.chapters.push({ name: `fold ${fold}`, kind: 'fold', labels: [String(fold)], start: 2 * pictureMs + (fold - 1) * foldMs });
    this.chapters.push({ name: 'frame and prompt', kind: 'frame', labels: ['frame', 'fr'], start: 2 * pictureMs + FOLDS * foldMs });
    // Each chapter shows the longest of its labels that its room holds whole.
    new ResizeObserver(() => this.fitLabels()).observe(chapterRow);
    // Until a run has reached it, the key wait is taken to follow the frame at once.
    this.setLength(2 * pictureMs + FOLDS * foldMs + TICK_MS);
    input.addEventListener('input', () => {
      this.describe(this.msOf(input.value));
      onSeek(this.msOf(input.value));
    });
    this.showAt(0);
  }

  msOf(ticks) {
    return Number(ticks) * TICK_MS;
  }

  // The key wait's own moment, once a run has reached it.
  setLength(keyWaitMs) {
    this.lengthMs = keyWaitMs;
    this.input.max = String(Math.ceil(keyWaitMs / TICK_MS - 1e-9));
    this.chapterRow.replaceChildren(...this.chapters.map((chapter, i) => {
      const span = document.createElement('span');
      const end = this.chapters[i + 1]?.start ?? keyWaitMs;
      span.style.flex = `${Math.max(end - chapter.start, 0)} 1 0`;
      span.title = chapter.name;
      span.labels = [chapter.name, ...chapter.labels];
      span.dataset.kind = chapter.kind;
      return span;
    }));
    const wait = document.createElement('span');
    wait.title = 'key wait';
    wait.labels = ['key wait', 'key'];
    wait.style.flex = '0 0 auto';
    this.chapterRow.append(wait);
    this.fitLabels();
  }

  fitLabels() {
    const spans = [...this.chapterRow.children];
    // The key wait's label takes its own width: the shortest is tried
    // first where the longest leaves the other chapters too little room.
    const wait = spans.pop();
    wait.textContent = wait.labels[this.chapterRow.clientWidth >= 480 ? 0 : 1];
    // The first label each holds whole (its count of labels if none)...
    const fits = spans.map((span) => {
      const at = span.labels.findIndex((label) => {
        span.textContent = label;
        return span.scrollWidth <= span.clientWidth;
      });
      return at < 0 ? span.labels.length : at;
    });
    // ...and the shortest of those its kind needs.
    spans.forEach((span) => {
      const level = Math.max(...spans.map((other, k) => (other.dataset.kind === span.dataset.kind ? fits[k] : 0)));
      span.textContent = span.labels[level] ?? '';
    });
  }

  chapterAt(ms) {
    if (ms >= this.lengthMs - 1e-6) return 'key wait';
    let name = this.chapters[0].name;
    for (const chapter of this.chapters) if (ms >= chapter.start) name = chapter.name;
    return name;
  }

  describe(ms) {
    const shown = Math.min(ms, this.lengthMs);
    this.input.setAttribute('aria-valuetext',
      `${(shown / 1000).toFixed(1)} s of ${(this.lengthMs / 1000).toFixed(1)} s: ${this.chapterAt(shown)}`);
    const now = this.chapterAt(shown);
    for (const span of this.chapterRow.children) span.classList.toggle('now', span.title === now);
  }

  // The run stands at ms of the bus clock.
  showAt(ms) {
    if (document.activeElement !== this.input || !this.input.matches(':active')) this.input.value = String(Math.round(ms / TICK_MS));
    this.describe(ms);
  }
}
