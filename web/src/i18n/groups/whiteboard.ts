import type { TextGroup } from "./types";

// en, zh, es, pt, fr, de, id, it, ko, ja
export default {
  name: "whiteboard",
  texts: {
    changeBackground: ["Background", "更换背景", "Fondo", "Fundo", "Arrière-plan", "Hintergrund", "Latar belakang", "Sfondo", "배경", "背景"],
    restoreDefaultBackground: ["Restore default", "恢复初始背景", "Restaurar el fondo inicial", "Restaurar o fundo inicial", "Rétablir le fond initial", "Ausgangshintergrund wiederherstellen", "Pulihkan latar awal", "Ripristina lo sfondo iniziale", "기본 배경으로 복원", "初期の背景に戻す"],
    save: ["Save", "保存", "Guardar", "Salvar", "Enregistrer", "Speichern", "Simpan", "Salva", "저장", "保存"],
    saveSuccess: ["Saved", "已保存", "Guardado", "Salvo", "Enregistré", "Gespeichert", "Tersimpan", "Salvato", "저장됨", "保存しました"],
    saveSuccessDetails: ["Files saved to {{path}}", "文件已保存至 {{path}}", "Archivos guardados en {{path}}", "Arquivos salvos em {{path}}", "Fichiers enregistrés dans {{path}}", "Dateien gespeichert unter {{path}}", "File disimpan di {{path}}", "File salvati in {{path}}", "파일이 {{path}}에 저장되었습니다", "ファイルを {{path}} に保存しました"],
    // The folder name of a saved board: the product's name in each language.
    filePrefix: ["ZovuDivideMouse", "Tamberlo鼠标助手", "ZovuDivideMouse", "ZovuDivideMouse", "ZovuDivideMouse", "ZovuDivideMouse", "ZovuDivideMouse", "ZovuDivideMouse", "ZovuDivideMouse", "ZovuDivideMouse"],
    previousPage: ["Previous", "上一页", "Anterior", "Anterior", "Précédente", "Zurück", "Sebelumnya", "Precedente", "이전", "前へ"],
    nextPage: ["Next", "下一页", "Siguiente", "Próxima", "Suivante", "Weiter", "Berikutnya", "Successiva", "다음", "次へ"],
    addPage: ["Add", "新增", "Añadir", "Adicionar", "Ajouter", "Hinzufügen", "Tambah", "Aggiungi", "추가", "追加"],
    fullscreen: ["Fullscreen", "全屏", "Pantalla completa", "Tela cheia", "Plein écran", "Vollbild", "Layar penuh", "Schermo intero", "전체 화면", "全画面"],
    exitFullscreen: ["Exit Fullscreen", "退出全屏", "Salir de pantalla completa", "Sair da tela cheia", "Quitter le plein écran", "Vollbild beenden", "Keluar dari layar penuh", "Esci da schermo intero", "전체 화면 종료", "全画面を終了"],
    watermark: ["Watermark", "水印", "Marca de agua", "Marca d'água", "Filigrane", "Wasserzeichen", "Tanda air", "Filigrana", "워터마크", "透かし"],
    autoSave: ["Auto Save", "自动保存", "Guardado automático", "Salvamento automático", "Enregistrement automatique", "Automatisch speichern", "Simpan otomatis", "Salvataggio automatico", "자동 저장", "自動保存"],
    clear: ["Clear Board", "清空", "Vaciar la pizarra", "Limpar o quadro", "Effacer le tableau", "Tafel leeren", "Kosongkan papan", "Svuota la lavagna", "보드 비우기", "ボードを消去"],
    exit: ["Exit", "退出", "Salir", "Sair", "Quitter", "Beenden", "Keluar", "Esci", "종료", "終了"],
    "backgrounds.title": ["Choose a background", "选择背景", "Elegir un fondo", "Escolher um fundo", "Choisir un arrière-plan", "Hintergrund wählen", "Pilih latar belakang", "Scegli uno sfondo", "배경 선택", "背景を選択"],
    "backgrounds.solid_black": ["Black", "黑色", "Negro", "Preto", "Noir", "Schwarz", "Hitam", "Nero", "검은색", "黒"],
    "backgrounds.solid_white": ["White", "白色", "Blanco", "Branco", "Blanc", "Weiß", "Putih", "Bianco", "흰색", "白"],
    "backgrounds.solid_grey": ["Grey", "灰色", "Gris", "Cinza", "Gris", "Grau", "Abu-abu", "Grigio", "회색", "グレー"],
    "backgrounds.solid_dark_green": ["Dark green", "墨绿色", "Verde oscuro", "Verde-escuro", "Vert foncé", "Dunkelgrün", "Hijau tua", "Verde scuro", "진녹색", "深緑"],
    "backgrounds.pattern_tianzige_4x8": ["Mizige 4×8", "米字格 4×8", "Cuadrícula de caligrafía 4×8", "Grade de caligrafia 4×8", "Grille de calligraphie 4×8", "Kalligrafieraster 4×8", "Kotak kaligrafi 4×8", "Griglia per calligrafia 4×8", "미자격 4×8", "米字格 4×8"],
    "backgrounds.pattern_tianzige_2x5": ["Mizige 2×5", "米字格 2×5", "Cuadrícula de caligrafía 2×5", "Grade de caligrafia 2×5", "Grille de calligraphie 2×5", "Kalligrafieraster 2×5", "Kotak kaligrafi 2×5", "Griglia per calligrafia 2×5", "미자격 2×5", "米字格 2×5"],
    "backgrounds.pattern_pinyin_tianzige_single": ["Tianzige + Pinyin", "田字格+拼音", "Cuadrícula y pinyin", "Grade e pinyin", "Grille et pinyin", "Raster mit Pinyin", "Kotak dan pinyin", "Griglia e pinyin", "전자격 + 병음", "田字格＋ピンイン"],
    "backgrounds.pattern_pinyin_three_lines": ["Pinyin 3 lines", "拼音三行", "Pinyin en 3 líneas", "Pinyin em 3 linhas", "Pinyin sur 3 lignes", "Pinyin in 3 Zeilen", "Pinyin 3 baris", "Pinyin su 3 righe", "병음 3줄", "ピンイン3行"],
    "backgrounds.pattern_cartesian_single": ["Coordinates (1)", "平面直角坐标系（单个）", "Ejes cartesianos (1)", "Plano cartesiano (1)", "Repère cartésien (1)", "Koordinatensystem (1)", "Bidang koordinat (1)", "Piano cartesiano (1)", "좌표평면 (1개)", "座標平面（1つ）"],
    "backgrounds.pattern_cartesian_double": ["Coordinates (2)", "平面直角坐标系（两个）", "Ejes cartesianos (2)", "Plano cartesiano (2)", "Repère cartésien (2)", "Koordinatensystem (2)", "Bidang koordinat (2)", "Piano cartesiano (2)", "좌표평면 (2개)", "座標平面（2つ）"],
    pasteImageFailed: ["Could not paste the image", "无法粘贴图片"],
  },
} satisfies TextGroup;
