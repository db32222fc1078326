import type { TextGroup } from "./types";

// en, zh, es, pt, fr, de, id, it, ko, ja
export default {
  name: "countdown",
  texts: {
    title: ["Countdown", "倒计时", "Cuenta atrás", "Contagem regressiva", "Compte à rebours", "Countdown", "Hitung mundur", "Conto alla rovescia", "카운트다운", "カウントダウン"],
    customTime: ["Custom time", "自定义时间", "Tiempo personalizado", "Tempo personalizado", "Durée personnalisée", "Eigene Dauer", "Waktu khusus", "Durata personalizzata", "사용자 지정 시간", "カスタム時間"],
    oneMinute: ["1 minute", "1分钟", "1 minuto", "1 minuto", "1 minute", "1 Minute", "1 menit", "1 minuto", "1분", "1分"],
    threeMinutes: ["3 minutes", "3分钟", "3 minutos", "3 minutos", "3 minutes", "3 Minuten", "3 menit", "3 minuti", "3분", "3分"],
    fiveMinutes: ["5 minutes", "5分钟", "5 minutos", "5 minutos", "5 minutes", "5 Minuten", "5 menit", "5 minuti", "5분", "5分"],
    tenMinutes: ["10 minutes", "10分钟", "10 minutos", "10 minutos", "10 minutes", "10 Minuten", "10 menit", "10 minuti", "10분", "10分"],
    start: ["Start", "开始", "Iniciar", "Iniciar", "Démarrer", "Starten", "Mulai", "Avvia", "시작", "開始"],
    pause: ["Pause", "暂停", "Pausar", "Pausar", "Pause", "Anhalten", "Jeda", "Pausa", "일시 정지", "一時停止"],
    resume: ["Resume", "继续", "Reanudar", "Retomar", "Reprendre", "Fortsetzen", "Lanjutkan", "Riprendi", "계속", "再開"],
    reset: ["Reset", "重置", "Restablecer", "Redefinir", "Réinitialiser", "Zurücksetzen", "Atur ulang", "Reimposta", "초기화", "リセット"],
    timeUp: ["Time's Up!", "时间到！", "¡Se acabó el tiempo!", "Tempo esgotado!", "Temps écoulé !", "Die Zeit ist um!", "Waktu habis!", "Tempo scaduto!", "시간 종료!", "時間です！"],
    transparentBackground: ["Transparent", "透明", "Transparente", "Transparente", "Transparent", "Transparent", "Transparan", "Trasparente", "투명", "透明"],
    cancelTransparent: ["Opaque", "不透明", "Opaco", "Opaco", "Opaque", "Deckend", "Buram", "Opaco", "불투명", "不透明"],
    pinWindow: ["Pin", "置顶", "Fijar arriba", "Fixar no topo", "Épingler au premier plan", "Im Vordergrund halten", "Sematkan di atas", "Fissa in primo piano", "맨 위에 고정", "最前面に固定"],
    cancelPinned: ["Unpin", "取消置顶", "No fijar arriba", "Desafixar", "Ne plus épingler", "Nicht mehr im Vordergrund", "Lepas sematan", "Rimuovi dal primo piano", "고정 해제", "固定を解除"],
    openFloatingWindow: ["Open floating timer", "打开悬浮窗", "Abrir temporizador flotante", "Abrir cronômetro flutuante", "Ouvrir le minuteur flottant", "Schwebenden Timer öffnen", "Buka pengatur waktu mengambang", "Apri il timer mobile", "플로팅 타이머 열기", "フローティングタイマーを開く"],
    windowMode: ["Windowed", "窗口模式", "Modo ventana", "Modo janela", "Mode fenêtré", "Fenstermodus", "Mode jendela", "Modalità finestra", "창 모드", "ウィンドウモード"],
    maximize: ["Maximize", "最大化", "Maximizar", "Maximizar", "Agrandir", "Maximieren", "Maksimalkan", "Ingrandisci", "최대화", "最大化"],
    watermark: ["Watermark", "水印"],
    audio: ["Alert Sound", "倒计时提示音"],
  },
  // The countdown's own save switch, which only these languages carry.
  partialOnly: {
    autoSave: ["Guardado automático", "Salvamento automático", "Enregistrement automatique", "Automatisch speichern", "Simpan otomatis", "Salvataggio automatico", "자동 저장", "自動保存"],
  },
} satisfies TextGroup;
