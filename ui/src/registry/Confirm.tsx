// The confirmation strip every action that writes outside the panel passes.
export function Confirm({ question, onYes, onNo }: { question: string; onYes(): void; onNo(): void }) {
  return (
    <div className="rich-confirm" role="alertdialog" aria-label={question}>
      <span>{question}</span>
      <button type="button" className="rich-btn primary" onClick={onYes}>
        Sí
      </button>
      <button type="button" className="rich-btn" onClick={onNo}>
        No
      </button>
    </div>
  );
}
