import "./chunk-1.js";
console.log("index");
