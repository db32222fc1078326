import type { TextGroup } from "./types";

// The whiteboard kit's own menu and action labels, as we word them. Keys are the kit's. The kit
// takes them as its translation overrides, so only the drawing editors load them (they are not
// among the page's own texts); the actions bar's tooltips below are.
// en, zh, es, pt, fr, de, id, it, ko, ja
export default {
  name: "whiteboardKit",
  texts: {
    "context-menu.edit": ["Edit", "编辑", "Editar", "Editar", "Modifier", "Bearbeiten", "Sunting", "Modifica", "편집", "編集"],
    "context-menu.arrange": ["Arrange", "排列", "Organizar", "Organizar", "Disposer", "Anordnen", "Atur", "Disponi", "정렬", "配置"],
    "context-menu.reorder": ["Layer order", "图层顺序", "Orden de capas", "Ordem das camadas", "Ordre des calques", "Ebenenreihenfolge", "Urutan lapisan", "Ordine dei livelli", "레이어 순서", "重ね順"],
    "context-menu.copy-as": ["Copy as", "复制为", "Copiar como", "Copiar como", "Copier au format", "Kopieren als", "Salin sebagai", "Copia come", "다른 형식으로 복사", "形式を指定してコピー"],
    "context-menu.export-as": ["Export as", "导出为", "Exportar como", "Exportar como", "Exporter au format", "Exportieren als", "Ekspor sebagai", "Esporta come", "다른 형식으로 내보내기", "形式を指定して書き出し"],
    "menu.edit": ["Edit", "编辑", "Editar", "Editar", "Modifier", "Bearbeiten", "Sunting", "Modifica", "편집", "編集"],
    "menu.copy-as": ["Copy as", "复制为", "Copiar como", "Copiar como", "Copier au format", "Kopieren als", "Salin sebagai", "Copia come", "다른 형식으로 복사", "形式を指定してコピー"],
    "menu.export-as": ["Export as", "导出为", "Exportar como", "Exportar como", "Exporter au format", "Exportieren als", "Ekspor sebagai", "Esporta come", "다른 형식으로 내보내기", "形式を指定して書き出し"],
    "action.copy": ["Copy", "复制", "Copiar", "Copiar", "Copier", "Kopieren", "Salin", "Copia", "복사", "コピー"],
    "action.cut": ["Cut", "剪切", "Cortar", "Recortar", "Couper", "Ausschneiden", "Potong", "Taglia", "잘라내기", "切り取り"],
    "action.paste": ["Paste", "粘贴", "Pegar", "Colar", "Coller", "Einfügen", "Tempel", "Incolla", "붙여넣기", "貼り付け"],
    "action.duplicate": ["Duplicate", "创建副本", "Duplicar", "Duplicar", "Dupliquer", "Duplizieren", "Gandakan", "Duplica", "복제", "複製"],
    "action.delete": ["Delete", "删除", "Eliminar", "Excluir", "Supprimer", "Löschen", "Hapus", "Elimina", "삭제", "削除"],
    "action.select-all": ["Select all", "全选", "Seleccionar todo", "Selecionar tudo", "Tout sélectionner", "Alles auswählen", "Pilih semua", "Seleziona tutto", "모두 선택", "すべて選択"],
    "action.flatten-to-image": ["Merge into picture", "合并为图片", "Convertir en imagen", "Converter em imagem", "Aplatir en image", "In ein Bild umwandeln", "Gabungkan jadi gambar", "Unisci in un'immagine", "이미지로 병합", "画像に統合"],
    "action.toggle-lock": ["Lock / Unlock", "锁定/解锁", "Bloquear o desbloquear", "Bloquear ou desbloquear", "Verrouiller ou déverrouiller", "Sperren oder entsperren", "Kunci atau buka kunci", "Blocca o sblocca", "잠금/잠금 해제", "ロック/ロック解除"],
    "action.bring-to-front": ["Bring to front", "置于顶层", "Traer al frente", "Trazer para a frente", "Mettre au premier plan", "In den Vordergrund", "Bawa ke paling depan", "Porta in primo piano", "맨 앞으로 가져오기", "最前面へ移動"],
    "action.bring-forward": ["Bring forward", "上移一层", "Traer adelante", "Avançar", "Avancer", "Eine Ebene nach vorn", "Bawa maju", "Porta avanti", "앞으로 가져오기", "前面へ移動"],
    "action.send-backward": ["Send backward", "下移一层", "Enviar atrás", "Recuar", "Reculer", "Eine Ebene nach hinten", "Kirim mundur", "Porta indietro", "뒤로 보내기", "背面へ移動"],
    "action.send-to-back": ["Send to back", "置于底层", "Enviar al fondo", "Enviar para trás", "Mettre à l'arrière-plan", "In den Hintergrund", "Kirim ke paling belakang", "Porta in fondo", "맨 뒤로 보내기", "最背面へ移動"],
    "action.copy-as-svg.short": ["SVG vector", "SVG 矢量图", "Vector SVG", "Vetor SVG", "Vecteur SVG", "SVG-Vektorgrafik", "Vektor SVG", "Vettoriale SVG", "SVG 벡터", "SVG ベクター"],
    "action.copy-as-png.short": ["PNG picture", "PNG 图片", "Imagen PNG", "Imagem PNG", "Image PNG", "PNG-Bild", "Gambar PNG", "Immagine PNG", "PNG 이미지", "PNG 画像"],
    "action.copy-as-json.short": ["JSON data", "JSON 数据", "Datos JSON", "Dados JSON", "Données JSON", "JSON-Daten", "Data JSON", "Dati JSON", "JSON 데이터", "JSON データ"],
    "action.export-as-svg.short": ["SVG vector", "SVG 矢量图", "Vector SVG", "Vetor SVG", "Vecteur SVG", "SVG-Vektorgrafik", "Vektor SVG", "Vettoriale SVG", "SVG 벡터", "SVG ベクター"],
    "action.export-as-png.short": ["PNG picture", "PNG 图片", "Imagen PNG", "Imagem PNG", "Image PNG", "PNG-Bild", "Gambar PNG", "Immagine PNG", "PNG 이미지", "PNG 画像"],
    "action.export-as-json.short": ["JSON data", "JSON 数据", "Datos JSON", "Dados JSON", "Données JSON", "JSON-Daten", "Data JSON", "Dati JSON", "JSON 데이터", "JSON データ"],
  },
} satisfies TextGroup;

/** Tooltips of the shape actions bar's flip buttons when a flip would not show. */
export const shapeActionTips = {
  name: "toolbar.shapeActions",
  texts: {
    flipNoChange: ["Flipping does not change how this shape looks", "翻转后该图形外观不变", "Voltear no cambia el aspecto de esta forma", "Inverter não muda a aparência desta forma", "Retourner ne change pas l'aspect de cette forme", "Spiegeln ändert das Aussehen dieser Form nicht", "Membalik tidak mengubah tampilan bentuk ini", "Capovolgere non cambia l'aspetto di questa forma", "뒤집어도 이 도형의 모양은 바뀌지 않습니다", "反転してもこの図形の見た目は変わりません"],
    flipUnsupported: ["This shape cannot be flipped", "该图形不支持翻转", "Esta forma no se puede voltear", "Esta forma não pode ser invertida", "Cette forme ne peut pas être retournée", "Diese Form lässt sich nicht spiegeln", "Bentuk ini tidak dapat dibalik", "Questa forma non può essere capovolta", "이 도형은 뒤집을 수 없습니다", "この図形は反転できません"],
  },
} satisfies TextGroup;
