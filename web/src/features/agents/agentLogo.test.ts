// Which logo a name gets, in pattern order, and the initial of the rest.
import { describe, expect, it } from 'vitest';
import { AGENT_DRAWINGS } from './agentDrawings';
import { AGENT_LOGOS, agentInitial, agentLogo, initialFontSize } from './agentLogo';

describe('agentLogo', () => {
  it.each([
    ['Claude Code', 'claudecode'],
    ['claude_code', 'claudecode'],
    ['claude-code 2.1', 'claudecode'],
    ['Claude', 'claude'],
    ['claude-desktop', 'claude'],
    ['gemini-cli', 'geminicli'],
    ['Gemini', 'gemini'],
    ['OpenAI Codex', 'codex'],
    ['ChatGPT', 'openai'],
    ['gpt-5', 'openai'],
    ['Cursor', 'cursor'],
    ['GitHub Copilot', 'githubcopilot'],
    ['Visual Studio Code', 'githubcopilot'],
    ['vscode', 'githubcopilot'],
    ['Codeium', 'windsurf'],
    ['cline', 'cline'],
    ['Qwen Code', 'qwen'],
    ['moonshot', 'kimi'],
    ['Sourcegraph Amp', 'amp'],
    ['amp', 'amp'],
    ['mistral vibe', 'mistral'],
    ['GLM-4', 'zhipu'],
    ['z.ai', 'zhipu'],
    ['raspberry pi', 'pi'],
    ['Roo Code', 'roocode'],
    ['roo', 'roocode'],
    ['Kilo Code', 'kilocode'],
    ['code buddy', 'codebuddy'],
    ['Open Hands', 'openhands'],
    ['LM Studio', 'lmstudio'],
    ['Cherry Studio', 'cherrystudio'],
    ['n8n', 'n8n'],
    ['dify', 'dify'],
    ['coze', 'coze'],
    ['lobe-chat', 'lobehub'],
    // Words that only hold a name inside them are no match.
    ['example', null],
    ['pipeline', null],
    ['kangaroo', null],
    ['modify', null],
    ['globe', null],
    ['my own agent', null],
    ['', null],
  ])('%j gives %s', (name, logo) => expect(agentLogo(name)).toBe(logo));

  it('has one drawing of its own for every logo', () => {
    expect(Object.keys(AGENT_DRAWINGS).sort()).toEqual([...AGENT_LOGOS].sort());
    const drawings = Object.values(AGENT_DRAWINGS);
    expect(new Set(drawings).size).toBe(drawings.length);
    for (const d of drawings) expect(d).toMatch(/^M[\d.\s MLHVAZ-]+$/);
    expect(drawings.join('')).not.toMatch(/NaN|Infinity/);
  });
});

describe('agentInitial', () => {
  it.each([
    ['zed bot', 'Z'],
    ['  émile', 'É'],
    ['北京助手', '北'],
    ['42-bot', '4'],
    ['_x', 'X'],
    ['---', '?'],
    ['', '?'],
  ])('%j gives %s', (name, initial) => expect(agentInitial(name)).toBe(initial));

  it.each([
    [10, 7],
    [11, 7],
    [12, 7],
    [16, 10],
    [24, 15],
  ])('a %i px badge sets its initial in %i px', (size, font) => expect(initialFontSize(size)).toBe(font));
});
