// Generated from the native command table (desktop/command); do not edit.
// Regenerate with: build/<dir>/desktop/tamberlo_command_tsgen > web/src/shell/commands.gen.ts

export type LensShape = 'circle' | 'square' | 'rectangle';
export type CanvasVisibilitySource = 'desktop-brush-hotkey' | 'desktop-escape';
export type InkLoadSource = 'cache' | 'file' | 'legacy' | 'empty';

export interface Hotkey {
  name: string;
  value: string | null;
  conflict: boolean;
}

export interface ToolbarHitRegion {
  left: number;
  top: number;
  right: number;
  bottom: number;
  ellipse?: boolean;
}

export interface InkLoadTiming {
  source: InkLoadSource;
  settleMs: number;
  pendingSaveMs: number;
  readMs: number;
  penIdleMs: number;
  mergeMs: number;
  restoreMs: number;
  readyMs: number;
  updatedRecords: number;
}

export interface CanvasReadyTiming {
  bindMs: number;
  listenerMs: number;
}

export interface ControlsContent {
  width: number;
  height: number;
  top: number;
  inset: number;
}

export interface ControlsLayout {
  anchor: string;
  width: number;
  height: number;
  enabled: boolean;
  excludeFromCapture?: boolean;
  offset?: number;
  content?: ControlsContent | null;
}

export interface ContextMenuItem {
  id: string;
  label: string;
  icon?: string | null;
  kind?: string;
  enabled?: boolean;
  checked?: boolean;
}

export interface ContextMenuPosition {
  x: number;
  y: number;
  align?: string;
}

export interface ContextMenuPayload {
  items: ContextMenuItem[];
  position?: ContextMenuPosition | null;
}

export type CursorHotspot = { x: number; y: number } | [number, number];

export interface SkinData {
  encrypted: boolean;
  normal: string;
  left: string;
  right: string;
  offset_x: number;
  offset_y: number;
  size: number;
  native_pack?: Record<string, string> | null;
  native_hotspots?: Record<string, CursorHotspot>;
}

export interface TrialRequest {
  sessionId: number;
  requestId: number;
  tool: string;
  geo: string | null;
  background: string | null;
  style: unknown;
}

export interface GuideState {
  sessionId: number;
  trial: TrialRequest | null;
}

export interface ScreenZoomView {
  scale: number | null;
  sourceX: number | null;
  sourceY: number | null;
  canvasX: number | null;
  canvasY: number | null;
  monitorX: number | null;
  monitorY: number | null;
  pixelRatio: number | null;
}

export interface ScreenZoomCanvasState {
  sessionId: number;
  revision: number;
  view: ScreenZoomView | null;
  clearInk: boolean;
}

export interface PowerPointState {
  application: 'powerPoint' | 'wps';
  revision: number;
  connected: boolean;
  annotateOnEntry: boolean;
  sessionId: string;
  documentKey: string;
  persistent: boolean;
  presentationName: string;
  slideId: number;
  pageEpoch: number;
  slideIndex: number;
  slideCount: number;
  slideWidth: number;
  slideHeight: number;
  canvasViewport: { x: number; y: number; width: number; height: number } | null;
  endScreen: boolean;
  visible: boolean;
  error: string | null;
}

export interface AnnotationReadReply {
  data: string | null;
  legacyAllowed: boolean;
}

export interface NativePack {
  id: string;
  name: string;
  thumbnail: string;
  skin: SkinData;
  builtin: boolean;
}

export interface NativeCursorDraft {
  draftId: string | null;
  hasInf: boolean;
  candidates: { id: string; name: string; preview: string; hotspots: Record<string, { x: number; y: number }> }[];
  matches: Record<string, { id: string; source: string }>;
  skipped: { name: string; reason: string }[];
  infName: string | null;
}

export interface GeneratedCommandMap {
  brush_diagnostics_resources: { args: { session: string; }; result: null };
  close_magnifier_window: { args: {}; result: null };
  close_spotlight_if_open: { args: {}; result: boolean };
  close_whiteboard_window: { args: {}; result: null };
  close_windows: { args: {}; result: null };
  delete_native_cursor_pack: { args: { packId: string; }; result: null };
  desktop_brush_cursor_ready: { args: { id: string; cursorVisible: boolean; }; result: null };
  discard_native_cursor_draft: { args: { draftId: string; }; result: null };
  dismiss_floating_ball_hover_guide: { args: {}; result: null };
  dismiss_zoom_on_escape: { args: {}; result: boolean };
  enter_countdown_floating_mode: { args: {}; result: null };
  exit_countdown_floating_mode: { args: {}; result: null };
  focus_countdown_window: { args: {}; result: null };
  get_context_menu_payload: { args: {}; result: ContextMenuPayload | null };
  get_local_file_icon: { args: { path: string; }; result: string | null };
  get_toolbar_expanded: { args: {}; result: boolean };
  get_website_favicon_cached: { args: { url: string; }; result: string | null };
  hide_context_menu: { args: {}; result: null };
  hide_countdown_floating_window: { args: {}; result: null };
  hotkey_get: { args: { name: string; }; result: Hotkey };
  hotkey_list: { args: {}; result: Hotkey[] };
  hotkey_register: { args: { name: string; value: string; }; result: Hotkey };
  hotkey_reset: { args: { hotkeys?: Hotkey[] | null; }; result: Hotkey[] };
  hotkey_set_smart_shape_enabled: { args: { enabled: boolean; }; result: null };
  hotkey_unregister: { args: { name: string; }; result: null };
  list_native_cursor_packs: { args: {}; result: NativePack[] };
  notify_toolbar_touch_interaction: { args: {}; result: null };
  onboarding_begin: { args: {}; result: number };
  onboarding_clear_skin_preview: { args: { sessionId: number; }; result: null };
  onboarding_end: { args: { sessionId: number; }; result: null };
  onboarding_guide_state: { args: {}; result: GuideState | null };
  onboarding_page: { args: { sessionId: number; page: number; }; result: null };
  onboarding_preview_skin: { args: { sessionId: number; index: number; }; result: null };
  onboarding_start_tool: { args: { sessionId: number; tool: string; geo?: string | null; background?: string | null; }; result: null };
  onboarding_stop_tool: { args: {}; result: boolean };
  onboarding_toolbar_tool: { args: { sessionId: number; tool: string; geo?: string | null; style?: unknown | null; }; result: null };
  onboarding_trial_ready: { args: { sessionId: number; requestId: number; }; result: null };
  onboarding_trial_state: { args: {}; result: TrialRequest | null };
  open_context_menu: { args: { payload: ContextMenuPayload; }; result: null };
  open_countdown_window: { args: {}; result: null };
  open_log_directory: { args: {}; result: null };
  open_magnifier_window: { args: {}; result: null };
  open_powerpoint_controls: { args: {}; result: null };
  open_quick_draw_window: { args: {}; result: null };
  open_settings_window: { args: { path?: string | null; }; result: null };
  open_spotlight_window: { args: { returnFocusToSettings?: boolean | null; }; result: null };
  open_toolbar_bookmark: { args: { target: string; }; result: null };
  open_update_window: { args: {}; result: null };
  open_whiteboard_window: { args: {}; result: null };
  powerpoint_annotations_saved: { args: { requestId: string; saved: boolean; }; result: boolean };
  powerpoint_auto_connect: { args: { windowId: string; }; result: PowerPointState };
  powerpoint_canvas_ready: { args: { sessionId: string; slideId: number; pageEpoch: number; timing?: CanvasReadyTiming | null; }; result: boolean };
  powerpoint_capture_prepared: { args: { requestId: string; documentId?: string | null; }; result: boolean };
  powerpoint_clear_annotation_files: { args: { documentId: string; slideId?: number | null; }; result: null };
  powerpoint_connect: { args: {}; result: PowerPointState };
  powerpoint_controls_layout: { args: { layout: ControlsLayout; }; result: null };
  powerpoint_disconnect: { args: {}; result: PowerPointState };
  powerpoint_end_show: { args: { sessionId: string; }; result: PowerPointState };
  powerpoint_list_annotations: { args: { documentId: string; }; result: number[] };
  powerpoint_navigate: { args: { direction: number; sessionId: string; slideId: number; }; result: PowerPointState };
  powerpoint_open_screenshot_folder: { args: {}; result: null };
  powerpoint_page_ready: { args: { sessionId: string; slideId: number; pageEpoch: number; timing?: InkLoadTiming | null; }; result: boolean };
  powerpoint_read_annotations: { args: { documentId: string; slideId: number; }; result: AnnotationReadReply };
  powerpoint_reset_annotations: { args: { sessionId: string; slideId: number; pageEpoch: number; scope: string; }; result: null };
  powerpoint_set_auto_detection: { args: { enabled: boolean; autoAnnotate?: boolean | null; autoScreenshot?: boolean | null; supportWps?: boolean | null; }; result: null };
  powerpoint_set_capture_hint: { args: { sessionId: string; slideId: number; pageEpoch: number; documentId?: string | null; inkRevision?: string | null; }; result: boolean };
  powerpoint_status: { args: {}; result: PowerPointState };
  powerpoint_write_annotations: { args: { documentId: string; slideId: number; data: string; }; result: null };
  prepare_update: { args: {}; result: null };
  read_native_cursor_pack: { args: { paths: string[]; draftId?: string | null; }; result: NativeCursorDraft };
  read_saved_native_cursor_pack: { args: { packId: string; }; result: NativeCursorDraft };
  refresh_context_menu: { args: { width: number; }; result: null };
  refresh_floating_ball_hover_guide: { args: { width: number; }; result: null };
  refresh_toolbar_logo: { args: {}; result: null };
  save_native_cursor_pack: { args: { draftId?: string | null; name: string; roles: Record<string, string>; hotspots?: Record<string, CursorHotspot> | null; packId?: string | null; }; result: NativePack };
  screenshot_choose_directory: { args: {}; result: string | null };
  screenshot_directory: { args: {}; result: string };
  screenshot_save: { args: {}; result: null };
  screenzoom_canvas_ready: { args: { sessionId: number; revision: number; active: boolean; }; result: null };
  screenzoom_canvas_state: { args: {}; result: ScreenZoomCanvasState | null };
  screenzoom_canvas_wheel: { args: { sessionId: number; steps: number; }; result: null };
  screenzoom_close: { args: { clearInk?: boolean | null; }; result: null };
  screenzoom_open_prepared: { args: { requestId: number; empty: boolean; }; result: null };
  select_context_menu_item: { args: { id: string; }; result: null };
  set_canvas_ignore_cursor_events: { args: { ignore: boolean; }; result: null };
  set_canvas_visible: { args: { visible: boolean; cursorTraceId?: string | null; source?: CanvasVisibilitySource | null; }; result: null };
  set_cursor_click_effect: { args: { enabled: boolean; }; result: null };
  set_magnifier_shape: { args: { shape: LensShape; }; result: null };
  set_magnifier_wheel_shortcuts: { args: { enabled: boolean; }; result: null };
  set_native_cursor_mode: { args: { enabled: boolean; data?: SkinData | null; size: number; }; result: SkinData | null };
  set_skin: { args: { data?: SkinData | null; waitForNative?: boolean | null; }; result: null };
  set_skin_always_visible: { args: { visible: boolean; }; result: null };
  set_skin_opacity: { args: { opacity: number; }; result: null };
  set_skin_position: { args: { position: string; }; result: null };
  set_skin_size: { args: { size: number; waitForNative?: boolean | null; }; result: null };
  set_skin_temporary_always_visible: { args: { source: string; visible: boolean; }; result: null };
  set_skin_three_tap: { args: { enabled: boolean; }; result: null };
  set_spotlight_middle_button_invoke: { args: { enabled: boolean; }; result: null };
  set_spotlight_opacity: { args: { opacity: number; }; result: null };
  set_spotlight_shape: { args: { shape: LensShape; }; result: null };
  set_spotlight_size: { args: { size: number; }; result: null };
  set_spotlight_wheel_shortcuts: { args: { enabled: boolean; }; result: null };
  set_system_cursor_visible: { args: { visible: boolean; }; result: null };
  set_toolbar_ball_size: { args: { size: number; }; result: null };
  set_toolbar_bookmark_hover: { args: { hovered: boolean; mode?: string | null; }; result: null };
  set_toolbar_direction: { args: { direction: string; }; result: null };
  set_toolbar_drag_position: { args: { x: number; y: number; dragId: number; sequence: number; sentAtMs: number; }; result: boolean };
  set_toolbar_dragging: { args: { dragging: boolean; }; result: null };
  set_toolbar_expanded: { args: { expanded: boolean; }; result: null };
  set_toolbar_hit_regions: { args: { regions: ToolbarHitRegion[]; }; result: null };
  set_toolbar_layout: { args: { layout: string; previousLayout: string; }; result: null };
  set_toolbar_protected: { args: { enabled: boolean; }; result: null };
  set_toolbar_settings_visible: { args: { visible: boolean; }; result: null };
  set_toolbar_tool_metrics: { args: { horizontalDoubleLineWidth: number; frameVisible: boolean; opacityPanelVisible: boolean; }; result: null };
  set_toolbar_visible: { args: { visible: boolean; }; result: null };
  set_whiteboard_aspect_lock: { args: { locked: boolean; }; result: null };
  set_whiteboard_fullscreen: { args: { fullscreen: boolean; }; result: null };
  show_countdown_floating_window: { args: {}; result: null };
  show_floating_ball_hover_guide: { args: {}; result: boolean };
  start_toolbar_touch_drag: { args: { pointerId: number; dragId: number; }; result: null };
  stop_toolbar_touch_drag: { args: { dragId: number; }; result: null };
  update_tray_menu: { args: {}; result: null };
  whiteboard_snap_to_aspect_16_9: { args: {}; result: null };
}

export type GeneratedCommandName = keyof GeneratedCommandMap;

export const SYNC_COMMAND_COUNT = 29;
export const ASYNC_COMMAND_COUNT = 94;
