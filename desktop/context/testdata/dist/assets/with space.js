export const spaced = "a b";
