export { formatAccelerator, isCompleteCombination, keysFromKeyboardEvent, normalizeAccelerator } from "./accelerator";
export { HotkeyInput, type HotkeyInputProps } from "./HotkeyInput";
