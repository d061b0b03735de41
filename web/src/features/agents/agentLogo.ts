// Which agent a name belongs to: the first pattern that matches the
// lower-cased name gives its logo; a name that matches none is shown by
// its initial.

export const AGENT_LOGOS = [
  'claudecode',
  'claude',
  'geminicli',
  'codex',
  'openai',
  'gemini',
  'cursor',
  'githubcopilot',
  'windsurf',
  'cline',
  'qwen',
  'deepseek',
  'kimi',
  'grok',
  'devin',
  'opencode',
  'amp',
  'mistral',
  'zhipu',
  'kiro',
  'trae',
  'pi',
  'roocode',
  'kilocode',
  'qoder',
  'codebuddy',
  'junie',
  'goose',
  'openhands',
  'lmstudio',
  'manus',
  'cherrystudio',
  'n8n',
  'dify',
  'coze',
  'lobehub',
] as const;

export type AgentLogo = (typeof AGENT_LOGOS)[number];

// In order: an earlier pattern wins ("claude code" is claudecode, not claude).
const PATTERNS: readonly [RegExp, AgentLogo][] = [
  [/claude[-_ ]?code/, 'claudecode'],
  [/claude/, 'claude'],
  [/gemini[-_ ]?cli/, 'geminicli'],
  [/codex/, 'codex'],
  [/openai|chatgpt|gpt/, 'openai'],
  [/gemini/, 'gemini'],
  [/cursor/, 'cursor'],
  [/copilot/, 'githubcopilot'],
  [/windsurf|codeium/, 'windsurf'],
  [/cline/, 'cline'],
  [/qwen/, 'qwen'],
  [/deepseek/, 'deepseek'],
  [/kimi|moonshot/, 'kimi'],
  [/grok/, 'grok'],
  [/devin/, 'devin'],
  [/opencode/, 'opencode'],
  [/(^|[^a-z])amp([^a-z]|$)/, 'amp'],
  [/mistral|vibe/, 'mistral'],
  [/glm|zhipu|z\.?ai/, 'zhipu'],
  [/kiro/, 'kiro'],
  [/trae/, 'trae'],
  [/(^|[^a-z])pi([^a-z]|$)/, 'pi'],
  [/roo[-_ ]?code|(^|[^a-z])roo([^a-z]|$)/, 'roocode'],
  [/kilo/, 'kilocode'],
  [/qoder/, 'qoder'],
  [/codebuddy|code[-_ ]buddy/, 'codebuddy'],
  [/junie/, 'junie'],
  [/goose/, 'goose'],
  [/openhands|open[-_ ]hands/, 'openhands'],
  [/lm[-_ ]?studio/, 'lmstudio'],
  [/manus/, 'manus'],
  [/cherry/, 'cherrystudio'],
  [/n8n/, 'n8n'],
  [/(^|[^a-z])dify/, 'dify'],
  [/coze/, 'coze'],
  [/(^|[^a-z])lobe/, 'lobehub'],
  [/visual studio code|vscode/, 'githubcopilot'],
];

export function agentLogo(name: string): AgentLogo | null {
  const lower = name.toLowerCase();
  for (const [pattern, logo] of PATTERNS) if (pattern.test(lower)) return logo;
  return null;
}

// The first letter or digit of the trimmed name, in any script, upper-cased.
export function agentInitial(name: string): string {
  const m = /[\p{L}\p{N}]/u.exec(name.trim());
  return m ? m[0].toUpperCase() : '?';
}

// The initial's type size in a badge `size` pixels square.
export function initialFontSize(size: number): number {
  return Math.max(7, Math.round(size * 0.62));
}
