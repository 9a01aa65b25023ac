// The player's layout: the stage as large as the window allows at 4:3,
// with the timeline and the controls on the first screen. Four
// arrangements are tried, and the one with the largest stage is taken:
// the controls under the stage or beside it (a wide, low window: a laptop,
// a turned phone), each with the introduction before the controls or,
// where it leaves the stage too little room, after them. Only the window
// decides: what the screen shows (the credits' 720 x 400, the state, the
// status) changes nothing, so one window gives one stage.

const ASPECT = 4 / 3;
// The stage's black border, where the focus ring is drawn: the ring never
// covers a pixel of the screen.
export const RING = 4;
// The least room left beside the stage for the column of controls.
const MIN_SIDE = 300;
// The controls go beside the stage only for a stage larger by this much:
// under it they are where a visitor looks for them.
const SIDE_GAIN = 1.05;
// The screen's own pixels across, the unit of sharp pixels.
const FRAME_WIDTH = 640;

const ARRANGEMENTS = [
  { side: false, introLast: false }, { side: false, introLast: true },
  { side: true, introLast: false }, { side: true, introLast: true },
];

export class Layout {
  // player: the section holding the stage and everything the layout
  // places (its data-layout says which arrangement is taken); playHint:
  // the part of the introduction that goes once the show plays, measured
  // as if shown so that the stage keeps its size.
  constructor(player, playHint) {
    this.player = player;
    this.playHint = playHint;
    this.stage = player.querySelector('#stage');
    this.part = (id) => player.querySelector(`#${id}`);
  }

  heightOf(ids) {
    return ids.reduce((sum, id) => sum + this.part(id).getBoundingClientRect().height, 0);
  }

  // The width of the screen's picture in the arrangement, or 0 where the
  // controls would not fit on the first screen.
  tryArrangement({ side, introLast }, width, height) {
    this.arrange(side, introLast);
    if (!side) {
      const above = this.heightOf(introLast ? ['title'] : ['title', 'intro']);
      const below = this.heightOf(['focus-hint', 'timeline-box', 'controls']);
      return Math.max(0, Math.min(width - 2 * RING, (height - above - below - 2 * RING) * ASPECT));
    }
    const shown = Math.min((height - 2 * RING) * ASPECT, width - MIN_SIDE - 2 * RING);
    if (shown <= 0) return 0;
    this.setStage(shown);
    const column = this.heightOf(['title', 'focus-hint', 'timeline-box', 'controls', ...(introLast ? [] : ['intro'])]);
    return column <= height ? shown : 0;
  }

  arrange(side, introLast) {
    this.player.dataset.layout = `${side ? 'side' : 'under'}${introLast ? ' intro-last' : ''}`;
  }

  setStage(shown) {
    this.stage.style.width = `${shown + 2 * RING}px`;
    this.stage.style.height = `${shown / ASPECT + 2 * RING}px`;
  }

  // Lays the player out for the window as it is now; sharp: whole device
  // pixels for each of the frame's.
  fit(sharp) {
    let shown;
    if (document.fullscreenElement === this.player) {
      this.arrange(false, false);
      shown = Math.min(window.innerWidth - 2 * RING, (window.innerHeight - 2 * RING) * ASPECT);
    } else {
      const width = document.documentElement.clientWidth, height = window.innerHeight;
      const hintHidden = this.playHint.hidden;
      this.playHint.hidden = false;
      const widths = ARRANGEMENTS.map((arrangement) => this.tryArrangement(arrangement, width, height));
      this.playHint.hidden = hintHidden;
      // The introduction goes last, and the controls beside the stage,
      // only where that gives the stage more room.
      const under = widths[1] > widths[0] * SIDE_GAIN ? 1 : 0;
      const beside = widths[3] > widths[2] * SIDE_GAIN ? 3 : 2;
      let best = widths[beside] > widths[under] * SIDE_GAIN ? beside : under;
      // No arrangement fits (a window lower than any screen): the stage
      // at least takes the width.
      if (widths[best] === 0) best = 1;
      this.arrange(ARRANGEMENTS[best].side, ARRANGEMENTS[best].introLast);
      shown = widths[best] || Math.min(width - 2 * RING, 120 * ASPECT);
    }
    if (sharp) {
      const ratio = window.devicePixelRatio || 1;
      const scale = Math.floor(shown * ratio / FRAME_WIDTH);
      if (scale >= 1) shown = scale * FRAME_WIDTH / ratio;
    }
    this.setStage(Math.max(shown, 1));
  }
}
