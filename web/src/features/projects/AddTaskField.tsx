// The field that adds tasks to the chosen project: Enter adds and keeps it
// open for the next one; Escape, or leaving it empty, closes it.
import { useEffect, useRef, useState } from 'react';
import { useT } from '../../texts';
import { addIssue } from './edits';
import type { IssueStatus } from './issues';
import { useTasksStore } from './tasksStore';

export function AddTaskField({ status }: { status: IssueStatus }) {
  const t = useT();
  const [value, setValue] = useState('');
  const field = useRef<HTMLInputElement | null>(null);
  useEffect(() => field.current?.focus(), []);
  const close = () => useTasksStore.getState().setAdding(null);

  const submit = async () => {
    const text = value.trim();
    if (!text) {
      close();
      return;
    }
    setValue('');
    if (!(await addIssue(text, status))) setValue((now) => (now === '' ? text : now));
  };

  return (
    <input
      ref={field}
      value={value}
      placeholder={t('projects.newPlaceholder')}
      aria-label={t('projects.addTask')}
      data-testid="issue-add-field"
      data-status={status}
      className="h-8 w-full rounded-md border border-line bg-bg px-2.5 text-[13px] text-ink outline-none placeholder:text-faint focus:border-muted"
      onChange={(ev) => setValue(ev.target.value)}
      onBlur={() => {
        if (value.trim() === '') close();
      }}
      onKeyDown={(ev) => {
        if (ev.key === 'Enter' && !ev.nativeEvent.isComposing) {
          ev.preventDefault();
          void submit();
        } else if (ev.key === 'Escape') {
          ev.preventDefault();
          ev.stopPropagation();
          close();
        }
      }}
    />
  );
}
