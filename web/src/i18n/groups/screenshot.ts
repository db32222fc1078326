import type { TextGroup } from "./types";

// en, zh, es, pt, fr, de, id, it, ko, ja
export default {
  name: "screenshot",
  texts: {
    "mode.title": ["Screenshot Mode", "放大模式", "Modo de zoom", "Modo de zoom", "Mode de zoom", "Zoom-Modus", "Mode perbesaran", "Modalità zoom", "확대 모드", "拡大モード"],
    "mode.normal": ["Normal", "截图放大", "Captura ampliada", "Captura ampliada", "Capture agrandie", "Standbild vergrößern", "Perbesar tangkapan", "Cattura ingrandita", "캡처 확대", "キャプチャ拡大"],
    "mode.realtime": ["Real-time", "实时放大", "En tiempo real", "Em tempo real", "En temps réel", "Echtzeit", "Waktu nyata", "In tempo reale", "실시간 확대", "リアルタイム拡大"],
    smoothZoom: ["Smooth Zoom", "平滑放大", "Zoom suave", "Zoom suave", "Zoom fluide", "Sanftes Zoomen", "Perbesaran halus", "Zoom fluido", "부드러운 확대", "スムーズ拡大"],
    smoothZoomInfo: ["Show zoom animation", "显示放大动画", "Mostrar la animación del zoom", "Mostrar a animação do zoom", "Afficher l'animation du zoom", "Zoom-Animation anzeigen", "Tampilkan animasi perbesaran", "Mostra l'animazione dello zoom", "확대 애니메이션 표시", "拡大アニメーションを表示"],
    zoomLevel: ["Zoom Level", "放大倍数", "Nivel de zoom", "Nível de zoom", "Niveau de zoom", "Vergrößerungsstufe", "Tingkat perbesaran", "Livello di zoom", "확대 배율", "拡大倍率"],
    saveDirectory: ["Save folder", "保存路径"],
    changeSaveDirectory: ["Change", "修改"],
    changeSaveDirectoryFailed: ["Could not change the screenshot folder", "无法修改截图保存路径"],
    loadSaveDirectoryFailed: ["Could not load the screenshot folder", "无法读取截图保存路径"],
  },
} satisfies TextGroup;
