// Right after a change, the network's views may still answer as they were
// before it: `ask` is repeated a few times, a short pause apart, until
// `settled` accepts its answer; the last answer stands either way.
const ATTEMPTS = 10;
const PAUSE_MS = 300;

export async function askUntilSettled(ask, settled) {
  for (let attempt = 1; ; attempt += 1) {
    const answer = await ask();
    if (!settled || settled(answer) || attempt === ATTEMPTS) return answer;
    await new Promise((resolve) => setTimeout(resolve, PAUSE_MS));
  }
}
