import type { TextGroup } from "./types";

// en, zh, es, pt, fr, de, id, it, ko, ja
export default {
  name: "magnifier",
  texts: {
    areaSize: ["Area Size", "范围大小", "Tamaño del área", "Tamanho da área", "Taille de la zone", "Bereichsgröße", "Ukuran area", "Dimensione dell'area", "범위 크기", "範囲のサイズ"],
    zoomLevel: ["Zoom", "缩放", "Zoom", "Zoom", "Grossissement", "Vergrößerung", "Perbesaran", "Ingrandimento", "배율", "倍率"],
    exitHint: [
      "While active: Esc, double-click, or right-click to exit.",
      "使用过程中可按 Esc、双击鼠标左键或单击右键退出。",
      "Mientras está activa: pulsa Esc, haz doble clic o clic derecho para salir.",
      "Durante o uso: pressione Esc, clique duas vezes ou clique com o botão direito para sair.",
      "En cours d'utilisation : Échap, double-clic ou clic droit pour quitter.",
      "Während der Nutzung: Esc, Doppelklick oder Rechtsklick beendet die Lupe.",
      "Saat aktif: tekan Esc, klik dua kali, atau klik kanan untuk keluar.",
      "Durante l'uso: premi Esc, fai doppio clic o clic destro per uscire.",
      "사용 중에는 Esc, 두 번 클릭 또는 오른쪽 클릭으로 종료합니다.",
      "使用中は Esc、ダブルクリック、または右クリックで終了します。",
    ],
    wheelShortcuts: ["Adjust range size", "调节范围大小", "Ajustar el tamaño del área", "Ajustar o tamanho da área", "Régler la taille de la zone", "Bereichsgröße anpassen", "Atur ukuran area", "Regola la dimensione dell'area", "범위 크기 조절", "範囲のサイズを調整"],
    wheelShortcutsTip: [
      "Alt + mouse wheel to adjust size in real time",
      "Alt + 滚轮实时调整大小",
      "Alt + rueda del ratón para ajustar el tamaño al instante",
      "Alt + roda do mouse para ajustar o tamanho em tempo real",
      "Alt + molette de la souris pour régler la taille en direct",
      "Alt + Mausrad ändert die Größe sofort",
      "Alt + roda mouse untuk mengubah ukuran secara langsung",
      "Alt + rotellina del mouse per regolare la dimensione in tempo reale",
      "Alt + 마우스 휠로 크기를 실시간 조절",
      "Alt + マウスホイールでサイズをリアルタイムに調整",
    ],
    showMouseSkin: ["Show mouse skin", "显示鼠标皮肤", "Mostrar la apariencia del ratón", "Mostrar a aparência do mouse", "Afficher l'apparence de la souris", "Maus-Skin anzeigen", "Tampilkan skin mouse", "Mostra l'aspetto del mouse", "마우스 스킨 표시", "マウススキンを表示"],
    "shape.title": ["Shape", "形状"],
    "shape.circle": ["Circle", "圆形"],
    "shape.square": ["Square", "正方形"],
    "shape.rectangle": ["Rectangle", "矩形"],
  },
} satisfies TextGroup;
