import type { TextGroup } from "./types";

// en, zh; the partial languages show these in Chinese
export default {
  name: "quickDraw",
  texts: {
    title: ["Quick Draw", "快速抽签"],
    close: ["Close", "关闭"],
    settings: ["Settings", "设置"],
    setCount: ["Number of participants", "设置抽签人数"],
    decrease: ["Decrease participants", "减少人数"],
    increase: ["Increase participants", "增加人数"],
    description: ["Pick one person at random from 1–{{rangeEnd}}", "将从 1–{{rangeEnd}} 中随机抽取 1 人"],
    invalid: ["Enter a whole number from 1 to {{max}}", "请输入 1–{{max}} 之间的整数"],
    start: ["Start draw", "开始抽签"],
    drawing: ["Drawing", "抽签中"],
    drawingEllipsis: ["Drawing…", "抽取中…"],
    result: ["Draw result", "抽签结果"],
    redraw: ["Draw again", "重新抽取"],
  },
} satisfies TextGroup;
