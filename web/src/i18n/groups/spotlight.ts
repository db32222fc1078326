import type { TextGroup } from "./types";

// en, zh, es, pt, fr, de, id, it, ko, ja
export default {
  name: "spotlight",
  texts: {
    areaSize: ["Range size", "范围大小", "Tamaño del área", "Tamanho da área", "Taille de la zone", "Bereichsgröße", "Ukuran area", "Dimensione dell'area", "범위 크기", "範囲のサイズ"],
    maskOpacity: ["Opacity", "透明度", "Opacidad", "Opacidade", "Opacité", "Deckkraft", "Opasitas", "Opacità", "불투명도", "不透明度"],
    middleButtonDoubleClick: [
      "Double-click middle mouse button to toggle spotlight",
      "双击鼠标中键唤起",
      "Doble clic con el botón central para activar o desactivar el foco",
      "Clique duplo com o botão do meio para ativar ou desativar o holofote",
      "Double-cliquer avec le bouton central pour activer ou désactiver le projecteur",
      "Doppelklick mit der mittleren Maustaste schaltet das Spotlight ein oder aus",
      "Klik dua kali tombol tengah mouse untuk menyalakan atau mematikan sorotan",
      "Doppio clic con il tasto centrale per attivare o disattivare il riflettore",
      "마우스 가운데 버튼을 두 번 클릭하여 스포트라이트 켜기/끄기",
      "マウスの中ボタンをダブルクリックしてスポットライトを切り替え",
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
    "shape.title": ["Shape", "形状"],
    "shape.circle": ["Circle", "圆形"],
    "shape.square": ["Square", "正方形"],
    "shape.rectangle": ["Rectangle", "矩形"],
  },
} satisfies TextGroup;
