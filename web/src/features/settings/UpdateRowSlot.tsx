// The About section's update row: the updater's own row, found by the
// search with the Updates group's words.
import { UpdateRow } from '../updates/UpdateRow';

export const UPDATE_KEYWORDS = 'version update upgrade 版本 更新 升级';

export function UpdateRowSlot() {
  return <UpdateRow keywords={UPDATE_KEYWORDS} />;
}
