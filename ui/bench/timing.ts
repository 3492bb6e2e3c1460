// The best of a few timed runs after one to warm up, in milliseconds.
export function timeOf(fn: () => void, rounds: number): number {
  fn();
  let best = Infinity;
  for (let r = 0; r < rounds; r++) {
    const start = performance.now();
    fn();
    best = Math.min(best, performance.now() - start);
  }
  return best;
}
