// A horizontal rule.

export function DividerBlock() {
  return <hr className="rich-hr" />;
}
