// The library's ordered list, read without looking past the list itself.
import { OrderedList as BaseOrderedList } from '@tiptap/extension-list';
import { listWindow } from '../markdown/context';

const base = BaseOrderedList.config.markdownTokenizer!;

export const OrderedList = BaseOrderedList.extend({
  markdownTokenizer: {
    ...base,
    tokenize(src, tokens, lexer) {
      if (!/^[ \t]*\d{1,9}[.)](?:[ \t]|\n|$)/.test(src)) return undefined;
      return base.tokenize(listWindow(src), tokens, lexer);
    },
  },
});
