import type { TextKey } from './en';

// The Simplified Chinese interface texts, key by key as in en.ts, with the
// same placeholders.
export const zhCN: Partial<Record<TextKey, string>> = {
  // code blocks, diagrams and mathematics
  'common.copy': '复制',
  'common.copied': '已复制',
  'editor.copyCode': '复制代码',
  'editor.mermaidEmpty': '点击添加 Mermaid 源码',
  'editor.mermaidRendering': '正在渲染图表…',
  'editor.mermaidError': '无法渲染图表',
  'code.selectBlock': '选中整块',
  'code.collapse': '折叠代码块',
  'code.expand': '展开代码块',
  'code.setLanguage': '设置语法高亮',
};
