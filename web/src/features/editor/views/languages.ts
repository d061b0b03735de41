// Code block languages: the words offered for picking, their display names,
// and which grammar highlights a word a note's fence carries.

/** The words of the language menu, in the order shown. */
export const LANGUAGES = [
  'bash',
  'c',
  'cpp',
  'csharp',
  'css',
  'dart',
  'diff',
  'dockerfile',
  'go',
  'html',
  'java',
  'javascript',
  'json',
  'kotlin',
  'lua',
  'markdown',
  'php',
  'plaintext',
  'python',
  'r',
  'ruby',
  'rust',
  'sql',
  'swift',
  'toml',
  'typescript',
  'xml',
  'yaml',
] as const;

export type Language = (typeof LANGUAGES)[number];

const DISPLAY_NAMES: Partial<Record<Language, string>> = {
  bash: 'Bash',
  c: 'C',
  cpp: 'C++',
  csharp: 'C#',
  css: 'CSS',
  dart: 'Dart',
  diff: 'Diff',
  dockerfile: 'Dockerfile',
  go: 'Go',
  html: 'HTML',
  java: 'Java',
  javascript: 'JavaScript',
  json: 'JSON',
  kotlin: 'Kotlin',
  lua: 'Lua',
  markdown: 'Markdown',
  php: 'PHP',
  python: 'Python',
  r: 'R',
  ruby: 'Ruby',
  rust: 'Rust',
  sql: 'SQL',
  swift: 'Swift',
  toml: 'TOML',
  typescript: 'TypeScript',
  xml: 'XML',
  yaml: 'YAML',
};

export function displayName(language: string): string | undefined {
  return DISPLAY_NAMES[language as Language];
}

export interface CodeBlockOption {
  /** The fence word; null for a block without a language. */
  language: string | null;
  /** The display name; empty for the plain block. */
  name: string;
}

/** What the "/" block menu offers for code: a plain block, each language but plaintext, then diagrams. */
export const BLOCK_MENU_CODE: readonly CodeBlockOption[] = [
  { language: null, name: '' },
  ...LANGUAGES.filter((l) => l !== 'plaintext').map((l) => ({ language: l, name: DISPLAY_NAMES[l]! })),
  { language: 'mermaid', name: 'Mermaid' },
];

const ALIASES = {
  shellscript: ['bash', 'sh', 'shell', 'zsh'],
  c: ['c', 'h'],
  cpp: ['cpp', 'cc', 'c++', 'h++', 'hh', 'hpp', 'hxx', 'cxx'],
  csharp: ['csharp', 'cs', 'c#'],
  css: ['css'],
  diff: ['diff', 'patch'],
  go: ['go', 'golang'],
  java: ['java', 'jsp'],
  javascript: ['javascript', 'js', 'mjs', 'cjs'],
  jsx: ['jsx'],
  json: ['json'],
  jsonc: ['jsonc'],
  kotlin: ['kotlin', 'kt', 'kts'],
  markdown: ['markdown', 'md', 'mkdown', 'mkd'],
  plaintext: ['plaintext', 'text', 'txt'],
  python: ['python', 'py', 'gyp', 'ipython'],
  rust: ['rust', 'rs'],
  sql: ['sql'],
  swift: ['swift'],
  typescript: ['typescript', 'ts', 'mts', 'cts'],
  tsx: ['tsx'],
  xml: ['xml', 'rss', 'atom', 'xjb', 'xsd', 'xsl', 'plist', 'wsf'],
  html: ['html', 'xhtml', 'svg'],
  yaml: ['yaml', 'yml'],
  lua: ['lua'],
  php: ['php'],
  r: ['r'],
  dart: ['dart'],
  ruby: ['ruby', 'rb'],
  toml: ['toml'],
  dockerfile: ['dockerfile', 'docker'],
} as const;

export type Grammar = keyof typeof ALIASES;

const BY_WORD = new Map<string, Grammar>(
  (Object.entries(ALIASES) as [Grammar, readonly string[]][]).flatMap(([g, words]) =>
    words.map((w) => [w, g] as const),
  ),
);

/** The grammar of a fence's language word (trimmed, any case), or undefined when it has none. */
export function languageGrammar(word: string | null | undefined): Grammar | undefined {
  if (!word) return undefined;
  return BY_WORD.get(word.trim().toLowerCase());
}

/** The grammar that actually colours a block: none for plain text. */
export function highlightGrammar(word: string | null | undefined): Exclude<Grammar, 'plaintext'> | undefined {
  const g = languageGrammar(word);
  return g === 'plaintext' ? undefined : g;
}

export function isMermaid(language: string | null | undefined): boolean {
  return (language ?? '').trim().toLowerCase() === 'mermaid';
}
