// How still the page's pause is, in headless Chromium, run by hand after
// scripts/web --build-only (and npm ci in tests/web):
//   node bench/web/pause_bench.mjs [RUNS] [SPEEDS...]
// At each speed (default 1, 4, 10 and 100), RUNS page loads (default 10)
// are paused mid-show with the Pause button; the bus clock and the canvas
// are read the moment the page says "paused", and again 20 animation frames
// later. It prints, for each speed, the ticks of 1/60 s run after the
// report in every run and how many runs' canvas changed meanwhile.
import { launchBrowser, openPage, serve } from '../../tests/web/support.mjs';

const runs = Number(process.argv[2] ?? 10);
const speeds = process.argv.length > 3 ? process.argv.slice(3).map(Number) : [1, 4, 10, 100];
const server = await serve();
const browser = await launchBrowser();

// In the page: Pause pressed once the show is under way, then the clock and
// the canvas at the report and 20 frames after it.
const pauseOnce = () => new Promise((done, fail) => {
  const body = document.body, canvas = document.querySelector('#screen');
  const pixels = () => Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data
    .filter((_, i) => i % 97 === 0)).join();
  // Where the bus clock stands: read from the module where the page can,
  // else the page's last reading of it.
  const clock = () => window.quarvelPageClockMs?.() ?? window.quarvelPageStats.emulatedMs;
  let atReport = null;
  new MutationObserver(() => {
    if (body.dataset.state !== 'paused' || atReport) return;
    atReport = { ms: clock(), screen: pixels() };
    let left = 20;
    const next = () => {
      if (--left > 0) return requestAnimationFrame(next);
      done({ ticks: Math.round((clock() - atReport.ms) * 60 / 1000), changed: pixels() !== atReport.screen });
    };
    requestAnimationFrame(next);
  }).observe(body, { attributes: true, attributeFilter: ['data-state'] });
  const press = () => {
    if (body.dataset.state === 'running' && clock() > 300) document.querySelector('#pause').click();
    else if (body.dataset.state === 'key-wait') fail(new Error('the show reached its key wait before Pause'));
    else requestAnimationFrame(press);
  };
  press();
});

for (const speed of speeds) {
  const ticks = [];
  let changed = 0;
  for (let i = 0; i < runs; i++) {
    const { page } = await openPage(browser, `${server.url}?speed=${speed}`);
    const result = await page.evaluate(pauseOnce);
    ticks.push(result.ticks);
    changed += result.changed;
    await page.close();
  }
  const moved = ticks.filter((t) => t !== 0).length;
  console.log(`${speed}x: ticks after "paused": ${ticks.join(' ')}; clock moved in ${moved} of ${runs}, canvas changed in ${changed} of ${runs}`);
}

await browser.close();
await server.close();
