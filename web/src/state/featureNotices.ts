import { persistedAtom } from "./persisted";

// "Seen" flags of the new-feature dots, in local storage so every window shares them. A flag
// once true stays true: nothing here writes false.

export const smartShapeSeenAtom = persistedAtom<boolean>("featureNotices.smartShapeSeen", false);
export const curvedArrowSeenAtom = persistedAtom<boolean>("featureNotices.curvedArrowSeen", false);
export const powerpointSeenAtom = persistedAtom<boolean>("featureNotices.powerpointSeen", false);
