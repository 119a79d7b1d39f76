export interface CardHeadingProps {
  number: string;
  title: string;
  word: string;
  wordClass?: string;
}

export function CardHeading({ number, title, word, wordClass }: CardHeadingProps) {
  return (
    <div className="diagnostic-heading">
      <span>{number}</span>
      <h2>{title}</h2>
      <strong className={wordClass}>{word}</strong>
    </div>
  );
}
