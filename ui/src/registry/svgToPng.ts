// Pictures drawn as SVG (charts, diagrams) exported as PNG.

/** An SVG drawn on a canvas, as PNG Base64. */
export async function svgToPngBase64(svg: SVGSVGElement, scale = 1, background?: string): Promise<string> {
  const box = svg.getBoundingClientRect();
  const width = Math.round((box.width || 800) * scale);
  const height = Math.round((box.height || 600) * scale);
  const text = new XMLSerializer().serializeToString(svg);
  const image = new Image();
  const loaded = new Promise<void>((ok, fail) => {
    image.onload = () => ok();
    image.onerror = () => fail(new Error("svg"));
  });
  image.src = "data:image/svg+xml;base64," + btoa(unescape(encodeURIComponent(text)));
  await loaded;
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d")!;
  if (background) {
    ctx.fillStyle = background;
    ctx.fillRect(0, 0, width, height);
  }
  ctx.drawImage(image, 0, 0, width, height);
  return canvas.toDataURL("image/png").split(",")[1];
}
