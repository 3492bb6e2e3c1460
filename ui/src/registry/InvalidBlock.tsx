// The card of a block whose content cannot be used.
export function InvalidBlock({ what, error, raw }: { what: string; error: string; raw?: string }) {
  return (
    <div className="rich-invalid" role="note">
      <div className="rich-invalid-title">
        No se pudo mostrar {what}: {error}
      </div>
      {raw ? <pre className="rich-invalid-raw">{raw.slice(0, 2000)}</pre> : null}
    </div>
  );
}

export function Waiting({ text }: { text: string }) {
  return <div className="rich-waiting">{text}</div>;
}
