// axe-core's WCAG 2.1 A and AA rules run in the real window: the library
// comes from the window tests' own packages (tests/e2e/package.json) and is
// put into the page through WebDriver, whose scripts the page's
// Content-Security-Policy does not hold back.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
export const WCAG_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

// Runs the rules on the whole document as it stands: all of the WCAG A and
// AA rules, or only those of them named in `rules`. exclusions: a list of
// { rule, selector, reason }: a violation of `rule` by an element that
// matches `selector` is set apart as excluded instead of counted.
// Resolves with { passed, violations: [{ rule, impact, help, targets }],
// excluded: [{ rule, reason, targets }], incomplete: [rule ids] }.
export async function audit(app, { exclusions = [], rules = null } = {}) {
  if (await app.execute('return typeof window.axe') !== 'object') await app.execute(AXE_SOURCE);
  const outcome = await app.executeAsync(`const done = arguments[arguments.length - 1];
    const [tags, rules, exclusions] = arguments;
    const runOnly = rules ? { type: 'rule', values: rules } : { type: 'tag', values: tags };
    window.axe.run(document, { runOnly, resultTypes: ['violations'] }).then((results) => {
      const violations = [];
      const excluded = new Map();
      for (const violation of results.violations) {
        const targets = [];
        for (const node of violation.nodes) {
          const target = node.target.join(' ');
          const element = document.querySelector(node.target[0]);
          const exclusion = exclusions.find((each) => each.rule === violation.id && element?.matches(each.selector));
          if (!exclusion) targets.push(target);
          else if (excluded.has(exclusion)) excluded.get(exclusion).targets.push(target);
          else excluded.set(exclusion, { rule: violation.id, reason: exclusion.reason, targets: [target] });
        }
        if (targets.length > 0) violations.push({ rule: violation.id, impact: violation.impact, help: violation.help, targets });
      }
      done({ passed: results.passes.length, violations, excluded: [...excluded.values()],
        incomplete: results.incomplete.map((each) => each.id) });
    }, (error) => done({ error: String(error) }));`, WCAG_TAGS, rules, exclusions);
  if (outcome.error) throw new Error(`axe did not run: ${outcome.error}`);
  return outcome;
}

// The findings as lines for the test log: the counts, each violation with
// every element it names, each exclusion with how many elements it covered.
export function describeAudit(name, { passed, violations, excluded, incomplete }) {
  return [
    `axe ${name}: ${passed} rules passed, ${violations.length} violated, ${excluded.length} excluded, ${incomplete.length} to review by hand`,
    ...violations.map(({ rule, impact, help, targets }) => `  violation ${rule} (${impact}: ${help}): ${targets.join(' | ')}`),
    ...excluded.map(({ rule, reason, targets }) => `  excluded ${rule} on ${targets.length} elements (first: ${targets[0]}): ${reason}`),
    ...(incomplete.length > 0 ? [`  to review by hand: ${incomplete.join(', ')}`] : []),
  ];
}
